// What each screen brings, for the front ends that say the game: the page's reader and plain lines.
#include "core/console/keyboard.h"
#include "core/console/line_input.h"
#include "core/console/screen_news.h"
#include "core/console/text_screen.h"
#include "test_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct ScreenNewsTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        want_screen_news();
    }
    // The news as "kind:text" words, a line that matters starred.
    static std::vector<std::string> news() {
        std::vector<std::string> out;
        for (const NewsItem& item : take_news()) {
            const char* kinds[] = {"line", "prompt", "typed", "erased", "entered"};
            out.push_back(std::string(kinds[int(item.kind)]) + (item.matters ? "*" : "") + ":" + item.text);
        }
        return out;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(ScreenNewsTest, OnlyWhatWasNotOnTheScreenIsNews) {
    print_text("your turn", true);
    print_text("move count: 1", true);
    note_screen();
    EXPECT_EQ(news(), (Lines{"line:your turn", "line:move count: 1"}));
    note_screen(); // nothing changed
    EXPECT_EQ(news(), Lines{});
    // The next turn's screen: printed again the same is no news; a blank row says nothing.
    clear_screen();
    print_text("your turn", true);
    print_text("", true);
    print_text("move count: 2", true);
    note_screen();
    EXPECT_EQ(news(), Lines{"line:move count: 2"});
}

TEST_F(ScreenNewsTest, LinesAClearTakesAwayAreNoticedFirst) {
    print_text("You lose the game, sorry.", true); // printed just before the table's file is opened
    clear_screen();
    print_text("High Scores", true);
    note_screen();
    EXPECT_EQ(news(), (Lines{"line*:You lose the game, sorry.", "line*:High Scores"}));
}

TEST_F(ScreenNewsTest, LinesMovedUpByAScrollAreNotNewAndNoneIsLost) {
    Lines expected;
    for (int i = 1; i <= 30; ++i) {
        print_text("row " + std::to_string(i), true);
        expected.push_back("line:row " + std::to_string(i));
    }
    note_screen();
    EXPECT_EQ(news(), expected);
}

TEST_F(ScreenNewsTest, TheLinesThatMatter) {
    struct Case {
        const char* line;
        bool matters;
    };
    const Case cases[] = {
        {"CPU wins", true},
        {"can't play", true},
        {"both can't play", true},
        {"too many moves", true},
        {"You lose the game, sorry.", true},
        {"High Scores", true},
        {"#1 - diffrence: 5  player score: 150  CPU score: 145", true},
        {"#10 - diffrence: 0", true},
        {"#9 - diffrence: 2", true}, // every digit of an entry's number
        {"#1 - x", true},
        {"your turn", false},
        {"player games won: 3", false},
        {"#x - no", false},
        {"# - no", false},
        {"x1 - no", false}, // a row begins with its mark
        {"#1 -no", false},
    };
    for (const Case& c : cases) EXPECT_EQ(line_matters(c.line), c.matters) << c.line;
}

TEST_F(ScreenNewsTest, ATypedLineIsItsPromptItsTypingAndItsEnter) {
    print_text("above", true);
    print_text("numbers? ", false);
    for (std::uint32_t k : {std::uint32_t('x'), 8u, std::uint32_t('m'), 13u}) press(k);
    std::string answer;
    read_line({&answer}, true);
    EXPECT_EQ(answer, "m");
    EXPECT_EQ(news(), (Lines{"line:above", "prompt:numbers? ", "typed:x", "erased:", "typed:m", "entered:"}));
    // The line as typed stays on the screen: it was said by its typing.
    note_screen();
    EXPECT_EQ(news(), Lines{});
}

// The typed line is said the same on any row, the first and the last of the print area too.
TEST_F(ScreenNewsTest, ALineTypedOnAnyRowIsSaidByItsTyping) {
    for (int row : {1, 2, 24}) {
        reset_host();
        visible_screen.cursor_row = std::int16_t(row);
        visible_screen.cursor_column = 1;
        print_text("numbers? ", false);
        for (std::uint32_t k : {std::uint32_t('x'), 8u, std::uint32_t('m'), 13u}) press(k);
        std::string answer;
        read_line({&answer}, false);
        EXPECT_EQ(news(), (Lines{"prompt:numbers? ", "typed:x", "erased:", "typed:m", "entered:"}))
            << "row " << row;
    }
}

// Once a line is entered, the row it was typed on is no longer held back: the next screen's
// rows are news, the first row too.
TEST_F(ScreenNewsTest, AfterALineEveryRowIsNewsAgain) {
    visible_screen.cursor_row = 1;
    print_text("numbers? ", false);
    press('7');
    press(13);
    std::string answer;
    read_line({&answer}, true);
    take_news();
    clear_screen();
    print_text("your turn", true);
    note_screen();
    EXPECT_EQ(news(), Lines{"line:your turn"});
}

// A front end that says the game takes the news only when it is woken (plain lines, the page's
// reader): every piece reaches it so, the line's end included, and it is woken as the program
// begins to wait for a key, so that it hands in the next key from a file then.
std::vector<NewsItem> taken_on_wake;
int wakes = 0;
int batches = 0; // wakes that found news
const FrontEnd taking_front_end = [] {
    FrontEnd f = test_front_end;
    f.wake = [] {
        ++wakes;
        std::vector<NewsItem> items = take_news();
        if (!items.empty()) ++batches;
        for (NewsItem& item : items) taken_on_wake.push_back(std::move(item));
    };
    return f;
}();

TEST_F(ScreenNewsTest, AFrontEndWokenForNewsTakesAllOfItAndLearnsOfAWaitForAKey) {
    the_front_end = &taking_front_end;
    taken_on_wake.clear();
    print_text("above", true);
    note_screen(); // a timed pause: nobody waits for a key, yet the line is said now
    ASSERT_EQ(taken_on_wake.size(), 1u);
    EXPECT_EQ(taken_on_wake[0].text, "above");
    print_text("numbers? ", false);
    for (std::uint32_t k : {std::uint32_t('x'), 13u}) press(k);
    std::string answer;
    batches = 0;
    read_line({&answer}, true);
    EXPECT_EQ(batches, 3) << "the prompt, each typed key and the line's end are each said as they come";
    std::vector<std::string> kinds;
    for (const NewsItem& item : taken_on_wake)
        kinds.push_back(std::to_string(int(item.kind)) + ":" + item.text);
    EXPECT_EQ(kinds, (Lines{"0:above", "1:numbers? ", "2:x", "4:"})) << "line, prompt, typed, entered";
    EXPECT_EQ(news(), Lines{}) << "nothing left for a later wake";

    for (KeyWait wait : {KeyWait::press, KeyWait::entry}) {
        wakes = 0;
        awaiting_key(wait);
        EXPECT_EQ(wakes, 1) << "a wait for a key begins: " << int(wait);
    }
    wakes = 0;
    awaiting_key(KeyWait::none);
    EXPECT_EQ(wakes, 0) << "the wait over";
    the_front_end = &test_front_end;
}

} // namespace
