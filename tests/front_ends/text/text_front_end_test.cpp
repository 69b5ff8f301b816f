// The front end written from the architecture document alone, played by the core: what it draws is
// what the core's page holds, its keys reach the program, and it draws and answers the kept box.
#include "text_front_end.h"

#include "core/console/keyboard.h"
#include "core/console/text_screen.h"
#include "core/runtime/message_box.h"
#include "core/seam/facts.h"
#include "core/seam/port.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

struct TextFrontEndTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        reset_text_view();
        the_front_end = &text_front_end;
        install_virtual_clock(10000);
        pass_until_taken(); // as its loop starts: the page as it is, and a wake for every change after
    }
    void TearDown() override {
        remove_virtual_clock();
        reset_host();
    }
    // Passes until the page has been taken, as its loop would sleep until the due time.
    static void pass_until_taken() {
        int before = text_view.takes;
        for (int i = 0; i < 100 && text_view.takes == before; ++i) {
            std::int64_t next = text_front_end_pass();
            if (next != no_frame_due) virtual_clock.now = std::max<std::int64_t>(virtual_clock.now, next);
        }
    }
    // The view's rows as screen_lines gives the core's: trailing blanks off, up to the last
    // non-empty row.
    static std::vector<std::string> drawn_lines() {
        std::vector<std::string> lines = text_view.rows;
        for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
};

TEST_F(TextFrontEndTest, DrawsThePageAndTheCursorTheCoreHolds) {
    print_text("Pace of the game?", true);
    print_text("\x01 \xC9\xCD\xBB 42", false);
    EXPECT_TRUE(text_view.woken.load()) << "a print wakes the front end";
    pass_until_taken();
    ASSERT_EQ(text_view.rows.size(), std::size_t(text_rows));
    std::vector<std::string> expected;
    for (const std::string& line : screen_lines()) { // the core's page, code page 437 bytes, as UTF-8
        std::string text;
        for (char c : line) {
            char bytes[4];
            text.append(bytes, std::size_t(glyph_utf8(std::uint8_t(c), bytes)));
        }
        expected.push_back(text);
    }
    EXPECT_EQ(drawn_lines(), expected);
    bool shown = visible_screen.cursor_visible.get() != 0;
    EXPECT_EQ(text_view.cursor_row, shown ? visible_screen.cursor_row.get() : 0);
    EXPECT_EQ(text_view.cursor_column, shown ? visible_screen.cursor_column.get() : 0);
    // Nothing new: a pass draws nothing again.
    int takes = text_view.takes;
    virtual_clock.now += 1000;
    text_front_end_pass();
    EXPECT_EQ(text_view.takes, takes);
}

TEST_F(TextFrontEndTest, ItsKeysReachTheProgram) {
    const std::string y = stored_key('y'), f1 = stored_key(key_f1); // as the window's keys store them
    reset_keyboard();
    text_front_end_key('y');
    text_front_end_key(key_f1);
    EXPECT_EQ(read_key(), y);
    EXPECT_EQ(read_key(), f1);
}

TEST_F(TextFrontEndTest, DrawsTheKeptBoxAndAnswersItWithItsKeys) {
    MessageAnswer answer = MessageAnswer::none;
    std::thread program([&answer] {
        answer =
            message_box("Line:84\nFile not found\nContinue?", "Unhandled Error #53", MessageButtons::yes_no);
    });
    for (int i = 0; i < 20000 && text_view.box.empty(); ++i) {
        text_front_end_pass();
        if (text_view.box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MessageBox model =
        make_message_box("Line:84\nFile not found\nContinue?", "Unhandled Error #53", MessageButtons::yes_no);
    ASSERT_FALSE(text_view.box.empty()) << "the box never opened";
    EXPECT_NE(text_view.box.find(model.title), std::string::npos);
    for (const std::string& line : model.lines)
        EXPECT_NE(text_view.box.find(line), std::string::npos) << line;
    EXPECT_NE(text_view.box.find(std::string("[") + model.labels[0] + "]"), std::string::npos)
        << "the first button marked";
    port_event({.kind = EventKind::box_key, .code = 9}); // Tab: the mark moves to No
    text_front_end_pass();
    EXPECT_NE(text_view.box.find(std::string("[") + model.labels[1] + "]"), std::string::npos);
    port_event({.kind = EventKind::box_key, .code = 13});
    program.join();
    EXPECT_EQ(answer, MessageAnswer::no);
    text_front_end_pass();
    EXPECT_EQ(text_view.box, "") << "closed";
}

} // namespace
