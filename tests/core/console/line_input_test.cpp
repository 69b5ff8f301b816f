#include "core/console/keyboard.h"
#include "core/console/line_input.h"
#include "core/console/text_screen.h"
#include "core/host/host.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Keys are typed as they arrive from the window, a few at a time while the line is read.
struct LineInputTest : ::testing::Test {
    // Each inner vector is pressed during a single sleep; next_batch is the index of the one to
    // press next.
    std::vector<std::vector<std::uint32_t>> batches;
    std::size_t next_batch = 0;
    std::string value = "old";
    void SetUp() override {
        reset_host();
        install_virtual_clock();
        virtual_clock.on_sleep = [this](int) { type_next_batch(); };
    }
    void TearDown() override { remove_virtual_clock(); }
    int idle_sleeps = 0;
    void type_next_batch() {
        // When the batches run out, 10000 more sleeps are tolerated. The next one records a
        // failure and requests a stop, so a line that never ends fails the test instead of hanging
        // it.
        if (next_batch < batches.size()) {
            for (std::uint32_t k : batches[next_batch++]) press(k);
        } else if (++idle_sleeps > 10000) {
            ADD_FAILURE() << "the line never ended";
            host_state.stop_requested = 1;
        }
    }
    // Each char widens to one key code. The texts used here stay below 0x80, where a signed char
    // cannot turn into a huge code.
    std::vector<std::uint32_t> keys(const std::string& text) { return {text.begin(), text.end()}; }
    // Types each key in a batch of its own, then reads the line after a prompt.
    std::string read(const std::vector<std::uint32_t>& typed, const std::string& prompt = "? ") {
        for (std::uint32_t k : typed) batches.push_back({k});
        print_text(prompt, false);
        read_line({&value}, true);
        return value;
    }
};

TEST_F(LineInputTest, TypedCharactersAreEchoedAndReturned) {
    EXPECT_EQ(read(keys("abc\r")), "abc");
    EXPECT_EQ(row_text(visible_screen, 1), "? abc");
    EXPECT_EQ(visible_screen.cursor_row, 2);
    EXPECT_EQ(visible_screen.cursor_column, 1);
}

TEST_F(LineInputTest, TableOfLines) {
    struct Case {
        std::string typed;
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {"\r", "", "?"},
        {" a\r", " a", "?  a"},
        {"a \r", "a ", "? a"},
        {"\"a\"\r", "a", "? \"a\""},
        {"\"a\r", "a", "? \"a"},
        {"a,b\r", "ab", "? ab"},           // a comma outside quotes is refused
        {"\"a,b\"\r", "a,b", "? \"a,b\""}, // inside quotes it is taken
        {"\"a\"bc\r", "a", "? \"a\""},     // nothing after a closing quote
        {"\"a\"x\bz\r", "az", "? \"az"},   // the refused x is gone, Backspace takes the quote
        {"\"a\"\b\bq\r", "q", "? \"q"},    // Backspace still works
        {"ab\"c\r", "ab\"c", "? ab\"c"},
        {"\b\bx\r", "x", "? x"},
        {"ab\b\r", "a", "? a"},
        {"\t\r", "        ", "?"},
        {"abc\t|\r", "abc     |", "? abc     |"},
        {"abcdefgh\t|\r", "abcdefgh        |", "? abcdefgh        |"}, // the stops every 8 columns
        {"abcdefghi\t|\r", "abcdefghi       |", "? abcdefghi       |"},
        {"\x1b\r", "\x1b", "? \x1b"}, // Escape is an ordinary character shown as its glyph
        {"a\x0b\x0c\x1c\x1d\x1e\x1f\n"
         "b\r",
         "ab", "? ab"},
    };
    for (const Case& c : cases) {
        reset_host();
        batches.clear();
        next_batch = 0;
        EXPECT_EQ(read(keys(c.typed)), c.value) << "typed: " << c.typed;
        EXPECT_EQ(row_text(visible_screen, 1), c.shown) << "typed: " << c.typed;
    }
}

TEST_F(LineInputTest, KeysTypedBeforeTheCallComeFirst) {
    // Both keys are already queued before the prompt is printed, and no batch follows, so the line
    // can only come from the queue.
    type_text("m\r");
    print_text("? ", false);
    read_line({&value}, true);
    EXPECT_EQ(value, "m");
}

TEST_F(LineInputTest, ExtendedKeysDoNothing) {
    // These codes have a zero low byte. They may neither add a character nor delete one, so a and
    // b end up side by side.
    EXPECT_EQ(read({'a', 0x4800, 0x4B00, 0x5300, 0x4700, 0x3B00, 'b', '\r'}), "ab");
}

TEST_F(LineInputTest, CtrlHDeletesAndCtrlMEnds) {
    int sleeps = 0;
    virtual_clock.on_sleep = [&](int) {
        ++sleeps;
        if (sleeps == 1) type_text("ab");
        // Ctrl goes down in a sleep of its own, before h and m, and stays down for both. Ctrl+H
        // then removes the b and Ctrl+M ends the line, leaving "a".
        if (sleeps == 2) key_down(key_left_ctrl);
        if (sleeps == 3) press('h') /* Ctrl+H as the window hands it in */;
        if (sleeps == 4) press('m') /* Ctrl+M */;
        if (sleeps > 1000) host_state.stop_requested = 1;
    };
    read_line({&value}, true);
    EXPECT_EQ(value, "a");
}

TEST_F(LineInputTest, BellPausesAndAddsNothing) {
    EXPECT_EQ(read({'a', 7, 'b', '\r'}), "ab");
    // At least, not exactly, 250: waiting for the keys may add sleeps of its own to the bell's.
    EXPECT_GE(virtual_clock.slept_ms, 250);
}

TEST_F(LineInputTest, TheTwoHundredFiftySixthCharacterIsIgnoredUntilABackspace) {
    // The 255 x fill the line and y is refused. The Backspace therefore removes the last x, not y,
    // and z takes the freed place: 254 x and a z.
    std::vector<std::uint32_t> typed(255, 'x');
    typed.push_back('y');
    typed.push_back('\b');
    typed.push_back('z');
    typed.push_back('\r');
    std::string got = read(typed, "");
    EXPECT_EQ(got, std::string(254, 'x') + "z");
}

TEST_F(LineInputTest, BackspaceAfterWrapRedrawsFromTheStartCopy) {
    for (int row = 1; row <= 24; ++row) {
        visible_screen.cursor_row = std::int16_t(row);
        visible_screen.cursor_column = 1;
        print_text("row " + std::to_string(row), false);
    }
    visible_screen.cursor_row = 10;
    visible_screen.cursor_column = 1;
    print_text("prompt? ", false);
    // Taken after the prompt is printed, so it holds the rows as they must look once the wrapped
    // echo is withdrawn.
    TextScreen before = clone(visible_screen);
    std::vector<std::uint32_t> typed(75, 'w'); // 8 + 75 columns: the echo wraps onto row 11
    typed.push_back('\b');
    typed.push_back('\b');
    typed.push_back('\b');
    typed.push_back('\b');
    for (std::uint32_t k : typed) batches.push_back({k});
    batches.push_back({'\r'});
    read_line({&value}, false);
    // Four Backspaces leave 75 - 4 = 71 letters. With the 8 columns of the prompt they fill 79,
    // which puts the cursor in column 80 of row 10.
    EXPECT_EQ(value, std::string(71, 'w'));
    EXPECT_EQ(row_text(visible_screen, 10), "prompt? " + std::string(71, 'w'));
    EXPECT_EQ(row_text(visible_screen, 11), "row 11"); // the wrapped echo is gone, the old row is back
    for (int row = 1; row <= 25; ++row)
        if (row != 10) {
            EXPECT_EQ(row_text(visible_screen, row), row_text(before, row)) << "row " << row;
        }
    EXPECT_EQ(visible_screen.cursor_row, 10);
    EXPECT_EQ(visible_screen.cursor_column, 80);
}

TEST_F(LineInputTest, CursorShownDuringInputAndRestoredAfter) {
    bool seen_visible = false;
    virtual_clock.on_sleep = [&](int) {
        // The hook is where the test gets control while the line is being read, so visibility is
        // sampled there and remembered.
        seen_visible = seen_visible || visible_screen.cursor_visible != 0;
        type_next_batch();
    };
    read(keys("a\r"));
    EXPECT_TRUE(seen_visible);
    EXPECT_EQ(visible_screen.cursor_visible, 0);
}

TEST_F(LineInputTest, StopRequestEndsTheCallAtOnce) {
    int sleeps = 0;
    virtual_clock.on_sleep = [&](int) {
        if (++sleeps == 3) press('a');
        if (sleeps == 5) host_state.stop_requested = 1;
    };
    read_line({&value}, true);
    // The stop comes in the fifth sleep and no sixth may follow. No Enter was typed, yet the
    // character read so far is still handed back.
    EXPECT_EQ(sleeps, 5);
    EXPECT_EQ(value, "a");
}

// While the buffer is empty the line waits for a key, and other threads see it so (a front end
// that hands keys in as they are wanted, plain lines from a file, goes by this).
TEST_F(LineInputTest, AnEmptyBufferIsAWaitForAKeyAsOtherThreadsSeeIt) {
    int empty = 0, seen_waiting = 0;
    virtual_clock.on_sleep = [&](int) {
        if (!key_waiting()) {
            ++empty;
            if (program_awaits_key() && program_wants_key()) ++seen_waiting;
        }
        type_next_batch();
    };
    EXPECT_EQ(read(keys("ab\r")), "ab");
    EXPECT_GT(empty, 0);
    EXPECT_EQ(seen_waiting, empty);
    EXPECT_FALSE(program_awaits_key()) << "still said after the line";
}

// The cursor shown as the line begins, and hidden again after a line that does not end its row,
// must each reach the frame.
TEST_F(LineInputTest, TheCursorShownAndHiddenAgainIsDrawnWhenTheRowStaysOpen) {
    batches = {{'a'}, {'\r'}};
    bool drawn_shown = false;
    virtual_clock.on_sleep = [&](int) {
        if (next_batch == 0) drawn_shown = screen_changed.load();
        bool enter = next_batch + 1 == batches.size();
        type_next_batch();
        if (enter) screen_changed = false; // the frame so far is drawn
    };
    print_text("? ", false);
    screen_changed = false; // the prompt is drawn
    read_line({&value}, false);
    EXPECT_TRUE(drawn_shown) << "the cursor shown was not drawn";
    EXPECT_EQ(value, "a");
    EXPECT_EQ(visible_screen.cursor_visible, 0);
    EXPECT_TRUE(screen_changed.load());
}

TEST_F(LineInputTest, PendingErrorMakesTheCallDoNothing) {
    host_state.pending_error = 53;
    read_line({&value}, true);
    EXPECT_EQ(value, "old");
    EXPECT_EQ(virtual_clock.slept_ms, 0);
}

} // namespace
