// The message box's one set of rules, which every front end draws and hands its keys to.
#include "core/runtime/message_box.h"
#include "core/seam/port.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(MessageBoxModel, LinesButtonsAndTheMarkedOne) {
    MessageBox box =
        make_message_box("Line:84\nFile not found\nContinue?", "Unhandled Error #53", MessageButtons::yes_no);
    EXPECT_EQ(box.title, "Unhandled Error #53");
    EXPECT_EQ(box.lines, (std::vector<std::string>{"Line:84", "File not found", "Continue?"}));
    ASSERT_EQ(box.button_count, 2);
    EXPECT_STREQ(box.labels[0], "Yes");
    EXPECT_STREQ(box.labels[1], "No");
    EXPECT_EQ(box.marked, 0) << "Enter answers Yes until the mark moves";
    EXPECT_EQ(box_button_answer(box, 1), MessageAnswer::no);

    MessageBox ok = make_message_box("Division by zero", "Critical Error", MessageButtons::ok);
    EXPECT_EQ(ok.lines, std::vector<std::string>{"Division by zero"});
    ASSERT_EQ(ok.button_count, 1);
    EXPECT_STREQ(ok.labels[0], "OK");
    EXPECT_EQ(box_button_answer(ok, 0), MessageAnswer::ok);
    // An empty line stays a line; a carriage return is not shown.
    EXPECT_EQ(make_message_box("a\n\r\nb\r", "t", MessageButtons::ok).lines,
              (std::vector<std::string>{"a", "", "b"}));
}

TEST(MessageBoxModel, KeysAnswerAsAPersonExpects) {
    struct Case {
        MessageButtons buttons;
        std::vector<std::uint32_t> keys;
        MessageAnswer answer;
        int marked; // where the mark is after the keys
    };
    const Case cases[] = {
        {MessageButtons::yes_no, {'y'}, MessageAnswer::yes, 0},
        {MessageButtons::yes_no, {'Y'}, MessageAnswer::yes, 0},
        {MessageButtons::yes_no, {'N'}, MessageAnswer::no, 0},
        {MessageButtons::yes_no, {13}, MessageAnswer::yes, 0},
        {MessageButtons::yes_no, {' '}, MessageAnswer::yes, 0},
        {MessageButtons::yes_no, {27, 'n'}, MessageAnswer::no, 0}, // Esc: no cancel on a Yes/No box
        {MessageButtons::yes_no, {27, 'y'}, MessageAnswer::yes, 0},
        {MessageButtons::yes_no, {9, 13}, MessageAnswer::no, 1},     // Tab moves the mark to No
        {MessageButtons::yes_no, {9, 9, 13}, MessageAnswer::yes, 0}, // and back
        {MessageButtons::yes_no, {key_right_arrow, key_left_arrow, ' '}, MessageAnswer::yes, 0},
        {MessageButtons::yes_no, {'x', 'o', 'n'}, MessageAnswer::no, 0},
        {MessageButtons::yes_no, {9, 'y'}, MessageAnswer::yes, 1}, // a letter answers wherever the mark is
        {MessageButtons::ok, {'y', 'n', 9, 13}, MessageAnswer::ok, 0},
        {MessageButtons::ok, {'o'}, MessageAnswer::ok, 0},
        {MessageButtons::ok, {27}, MessageAnswer::ok, 0},
        {MessageButtons::ok, {' '}, MessageAnswer::ok, 0},
        {MessageButtons::yes_no, {key_break}, MessageAnswer::no, 0}, // Ctrl+C declines
        {MessageButtons::yes_no, {9, key_break}, MessageAnswer::no, 1},
        {MessageButtons::ok, {key_break}, MessageAnswer::ok, 0},
    };
    for (const Case& c : cases) {
        MessageBox box = make_message_box("text", "title", c.buttons);
        MessageAnswer answer = MessageAnswer::none;
        for (std::uint32_t key : c.keys) {
            ASSERT_EQ(answer, MessageAnswer::none) << "answered before the last key";
            answer = box_key(box, key);
        }
        EXPECT_EQ(answer, c.answer) << "case with " << c.keys.size() << " keys, first " << c.keys[0];
        EXPECT_EQ(box.marked, c.marked);
    }
}

// The core hands the front end the model and writes the box to standard error where none is shown.
TEST(MessageBoxModel, TheFrontEndGetsTheModelAndNoBoxIsWrittenOut) {
    reset_host();
    box_answers = {MessageAnswer::no};
    EXPECT_EQ(
        message_box("Line:84\nFile not found\nContinue?", "Unhandled Error #53", MessageButtons::yes_no),
        MessageAnswer::no);
    ASSERT_EQ(recorded_boxes.size(), 1u);
    EXPECT_EQ(recorded_boxes[0].text, "Line:84\nFile not found\nContinue?");

    FrontEnd no_box = test_front_end;
    no_box.wake = nullptr;
    the_front_end = &no_box;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(message_box("text", "title", MessageButtons::ok), MessageAnswer::none);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "title\ntext\n");
    reset_host();
}

// A box the window manager closes (or a dialog's cancel) is handed in as Esc: it answers only an OK
// box.
TEST(MessageBoxModel, ClosingTheBoxAnswersOnlyAnOkBox) {
    MessageBox alert = make_message_box("t", "Alert", MessageButtons::ok);
    MessageBox report = make_message_box("t", "Unhandled Error #53", MessageButtons::yes_no);
    EXPECT_EQ(box_key(alert, 27), MessageAnswer::ok);
    EXPECT_EQ(box_key(report, 27), MessageAnswer::none);
}

// A front end that draws the box on its own loop (the terminal, plain lines): the core keeps the
// box, the loop hands it keys, and an end signal declines it and every later one.
struct KeptBoxTest : ::testing::Test {
    static inline std::atomic<int> changes{0};
    FrontEnd keeping = test_front_end;
    void SetUp() override {
        reset_host();
        changes = 0;
        keeping.wake = [] { changes.fetch_add(1); };
        the_front_end = &keeping;
    }
    void TearDown() override { reset_host(); }
    // Shows a report on a thread of its own, as the program thread would, and waits until it is open.
    std::thread show(MessageAnswer& answer) {
        std::thread t([&answer] {
            answer = message_box("Line:84\nFile not found\nContinue?", "Unhandled Error #53",
                                 MessageButtons::yes_no);
        });
        MessageBox view;
        EXPECT_TRUE(wait_for_condition([&] { return kept_box(view) != 0; })) << "the box never opened";
        return t;
    }
    static bool wait_for_condition(const std::function<bool()>& ready) {
        for (int i = 0; i < 20000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ready();
    }
};

TEST_F(KeptBoxTest, KeysAnswerItByTheModelAndTheMarkIsSeenToMove) {
    MessageAnswer answer = MessageAnswer::none;
    std::thread t = show(answer);
    MessageBox view;
    int opened = kept_box(view);
    EXPECT_EQ(view.title, "Unhandled Error #53");
    EXPECT_EQ(view.marked, 0);
    kept_box_key('x'); // no answer, no move
    kept_box_key(9);   // Tab: the mark moves to No
    int moved = kept_box(view);
    EXPECT_NE(moved, opened) << "a change the loop can see";
    EXPECT_EQ(view.marked, 1);
    kept_box_key(13); // Enter answers the marked button
    t.join();
    EXPECT_EQ(answer, MessageAnswer::no);
    EXPECT_EQ(kept_box(view), 0) << "closed";
    EXPECT_GE(changes.load(), 3) << "opened, changed, closed: the front end told each time";
}

// A click hands back a button by index: its answer, whatever is marked.
TEST_F(KeptBoxTest, AClickedButtonAnswersIt) {
    for (int button : {0, 1}) {
        MessageAnswer answer = MessageAnswer::none;
        std::thread t = show(answer);
        port_event({.kind = EventKind::box_button, .code = std::uint32_t(button)});
        t.join();
        EXPECT_EQ(answer, button == 0 ? MessageAnswer::yes : MessageAnswer::no) << button;
        MessageBox view;
        EXPECT_EQ(kept_box(view), 0) << "closed";
    }
}

TEST_F(KeptBoxTest, AnEndSignalDeclinesTheOpenBoxAndEveryLaterOne) {
    MessageAnswer answer = MessageAnswer::none;
    std::thread t = show(answer);
    decline_boxes();
    t.join();
    EXPECT_EQ(answer, MessageAnswer::no);
    EXPECT_TRUE(boxes_declined());
    EXPECT_EQ(message_box("Division by zero", "Critical Error", MessageButtons::ok), MessageAnswer::ok);
    MessageBox view;
    EXPECT_EQ(kept_box(view), 0) << "a later box is answered without opening";
}

// A critical error's box, from another thread, over a report still open: the keys answer the box
// on top (in the program its thread then ends the process); the covered report never takes that
// answer for its own, and is shown again after.
TEST_F(KeptBoxTest, ABoxOverAnOpenReportTakesTheKeysAndTheReportComesBackUnanswered) {
    MessageAnswer report = MessageAnswer::none;
    std::atomic<bool> report_answered{false};
    std::thread program([&] {
        report =
            message_box("Line:84\nFile not found\nContinue?", "Unhandled Error #53", MessageButtons::yes_no);
        report_answered.store(true);
    });
    MessageBox view;
    ASSERT_TRUE(wait_for_condition([&] { return kept_box(view) != 0; }));
    MessageAnswer critical = MessageAnswer::none;
    std::thread fault(
        [&] { critical = message_box("Division by zero", "Critical Error", MessageButtons::ok); });
    ASSERT_TRUE(wait_for_condition([&] { return kept_box(view) != 0 && view.title == "Critical Error"; }));
    kept_box_key(13);
    fault.join();
    EXPECT_EQ(critical, MessageAnswer::ok);
    ASSERT_TRUE(wait_for_condition([&] {
        return kept_box(view) != 0 && view.title == "Unhandled Error #53";
    })) << "the covered report is not shown again";
    EXPECT_FALSE(report_answered.load()) << "the covered report took the critical box's answer";
    kept_box_key('N');
    program.join();
    EXPECT_EQ(report, MessageAnswer::no);
    EXPECT_EQ(kept_box(view), 0);
}

// The view carries every box open, the covered first and the one the keys answer last, and copies
// them only when they changed: a front end that keeps its record draws them without asking again.
TEST_F(KeptBoxTest, TheViewCarriesEveryOpenBoxTheCoveredFirstCopiedOnlyWhenTheyChange) {
    View view;
    port_view(view, ViewForm::lines);
    EXPECT_EQ(view.box_stamp, 0);
    EXPECT_TRUE(view.boxes.empty());
    auto titles = [&] {
        port_view(view, ViewForm::lines);
        std::vector<std::string> t;
        for (const MessageBox& box : view.boxes) t.push_back(box.title);
        return t;
    };
    const std::vector<std::string> report = {"Unhandled Error #53"},
                                   both = {"Unhandled Error #53", "Critical Error"};
    MessageAnswer answer = MessageAnswer::none;
    std::thread program = show(answer);
    EXPECT_EQ(titles(), report);
    int opened = view.box_stamp;
    EXPECT_NE(opened, 0);
    view.boxes[0].title = "as drawn";
    EXPECT_EQ(titles(), std::vector<std::string>{"as drawn"}) << "copied again, though nothing changed";
    EXPECT_EQ(view.box_stamp, opened);
    view.boxes[0].title = report[0];

    MessageAnswer critical = MessageAnswer::none;
    std::thread fault(
        [&] { critical = message_box("Division by zero", "Critical Error", MessageButtons::ok); });
    ASSERT_TRUE(wait_for_condition([&] { return titles() == both; })) << "the report is not beneath it";
    EXPECT_EQ(view.boxes[1].number, view.boxes[0].number + 1);
    port_event({.kind = EventKind::box_key, .code = 13}); // the top one's OK
    fault.join();
    EXPECT_EQ(critical, MessageAnswer::ok);
    EXPECT_EQ(titles(), report);
    port_event({.kind = EventKind::box_key, .code = 9}); // Tab: its mark moves, a change to copy
    EXPECT_EQ(titles(), report);
    EXPECT_EQ(view.boxes[0].marked, 1);
    port_event({.kind = EventKind::box_key, .code = 13});
    program.join();
    EXPECT_EQ(answer, MessageAnswer::no);
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(view.box_stamp, 0);
}

} // namespace

// A box the front end cannot show (no connection, no image) is answered with none, and its raiser
// says it instead; a front end's own alert is a box nobody waits on: shown, numbered as a new box,
// closed by its answer, and said where it cannot be shown.
TEST_F(KeptBoxTest, ABoxThatCannotBeShownIsSaidAndAnAlertWaitsForNobody) {
    MessageAnswer answer = MessageAnswer::ok;
    std::thread t = show(answer);
    ::testing::internal::CaptureStderr();
    port_event({.kind = EventKind::box_failed});
    t.join();
    EXPECT_EQ(answer, MessageAnswer::none);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Unhandled Error #53\nLine:84\nFile not found\nContinue?\n");

    MessageBox view;
    port_event({.kind = EventKind::alert, .text = "GLEW failed"}); // returns at once: nobody waits
    ASSERT_NE(kept_box(view), 0);
    EXPECT_EQ(view.title, "Alert");
    EXPECT_EQ(view.lines, std::vector<std::string>{"GLEW failed"});
    EXPECT_EQ(view.button_count, 1);
    EXPECT_STREQ(view.labels[0], "OK");
    int first = view.number;
    port_event({.kind = EventKind::box_key, .code = 13});
    EXPECT_EQ(kept_box(view), 0) << "answered by its OK";

    port_event({.kind = EventKind::alert, .text = "GLEW failed"});
    ASSERT_NE(kept_box(view), 0);
    EXPECT_NE(view.number, first) << "a new box";
    ::testing::internal::CaptureStderr();
    port_event({.kind = EventKind::box_failed});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Alert\nGLEW failed\n");
    EXPECT_EQ(kept_box(view), 0);
}
