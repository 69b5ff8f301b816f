#include "core/console/text_screen.h"
#include "core/host/host.h"
#include "core/runtime/errors.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct TextScreenTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        install_virtual_clock();
    }
    void TearDown() override { remove_virtual_clock(); }
    // An alias for the global screen that print_text writes to, not a copy, so changes made
    // through it are seen by the code under test.
    TextScreen& s = visible_screen;
    // Turns one-based positions into an index: row 2, column 1 is cell 80.
    std::uint16_t cell(int row, int column) { return s.cells[std::size_t((row - 1) * 80 + column - 1)]; }
    // Sets the position only and leaves hold_state alone, so it does not release a held line.
    void cursor_at(int row, int column) {
        s.cursor_row = std::int16_t(row);
        s.cursor_column = std::int16_t(column);
    }
};

const std::string letters80(80, 'x');

TEST_F(TextScreenTest, StartsBlankWithCursorHomeAndHidden) {
    EXPECT_EQ(s.cells.size(), 2000u);
    for (const auto& c : s.cells) ASSERT_EQ(c.get(), 0x0720);
    EXPECT_EQ(s.cursor_row, 1);
    EXPECT_EQ(s.cursor_column, 1);
    EXPECT_EQ(s.cursor_visible, 0);
    EXPECT_EQ(s.print_bottom, 24);
    EXPECT_EQ(blank_cell(s), 0x0720);
    // The Relaxed wrapper must add nothing to the 16-bit cell it holds.
    EXPECT_EQ(sizeof(s.cells[0]), 2u);
}

// A full row: where the cursor goes, whether the line is held, and where the next text lands.
TEST_F(TextScreenTest, AFullRowHoldsWrapsOrBreaksOnce) {
    struct Print {
        std::string text;
        bool end_line;
    };
    struct Case {
        const char* what;
        std::vector<Print> prints;
        int row, column, hold;
        char on_row_two; // the first character of row 2 (' ': blank)
    };
    const Case cases[] = {
        {"eighty letters without a line end hold in the last column", {{letters80, false}}, 1, 80, 1, ' '},
        {"eighty letters with a line end break once", {{letters80, true}}, 2, 1, 0, ' '},
        {"the eighty-first letter wraps to the next row", {{letters80 + "y", false}}, 2, 2, 0, 'y'},
        {"a held line prints the next text on a new line", {{letters80, false}, {"x", false}}, 2, 2, 0, 'x'},
        // The pending move is the line end: one break, no blank line.
        {"a held line's line end is its one break", {{letters80, false}, {"", true}}, 2, 1, 0, ' '},
    };
    for (const Case& c : cases) {
        reset_host();
        for (const Print& p : c.prints) print_text(p.text, p.end_line);
        EXPECT_EQ(row_text(s, 1), letters80) << c.what;
        EXPECT_EQ(s.cursor_row, c.row) << c.what;
        EXPECT_EQ(s.cursor_column, c.column) << c.what;
        EXPECT_EQ(s.hold_state, c.hold) << c.what;
        // The blank case compares with 0x0700 | ' ', which is 0x0720, the same as an untouched
        // cell.
        EXPECT_EQ(cell(2, 1), 0x0700 | c.on_row_two) << c.what;
    }
}

TEST_F(TextScreenTest, NewLineOnLastPrintRowScrollsRowsTwoToTwentyFourOnly) {
    for (int row = 1; row <= 24; ++row) {
        cursor_at(row, 1);
        print_text(std::string(1, char('A' + row)), false);
    }
    clear_screen();
    // Row r holds the letter 'A' + r, so after one scroll it must show 'A' + r + 1. Row 24 has no
    // successor and comes out blank.
    for (int row = 1; row <= 24; ++row) {
        cursor_at(row, 1);
        print_text(std::string(1, char('A' + row)), false);
    }
    s.cells[24 * 80] = 0x0741; // something on row 25 that printing must not move
    cursor_at(24, 5);
    new_line();
    EXPECT_EQ(s.cursor_row, 24);
    EXPECT_EQ(s.cursor_column, 1);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(row_text(s, row), std::string(1, char('A' + row + 1)));
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(cell(24, col), 0x0720);
    EXPECT_EQ(cell(25, 1), 0x0741);
}

// The print area scrolls only when the cursor passes its last row: every way of reaching the next
// row, from rows 23 and 24. Row 24 stays a row the game prints on.
TEST_F(TextScreenTest, OnlyPassingTheLastPrintRowScrolls) {
    struct Case {
        const char* what;
        int row;
        std::function<void()> step;
        bool scrolls;
        bool wraps; // a 'y' lands in column 1 of the row reached
    };
    std::string wrapping(77, 'z'); // from column 5: the 81st, a 'y', wraps
    wrapping.back() = 'y';
    const Case cases[] = {
        {"new_line on row 23", 23, [] { new_line(); }, false, false},
        {"a line end on row 23", 23, [] { print_text("z", true); }, false, false},
        {"a carriage return on row 23", 23, [] { print_text("z\r", false); }, false, false},
        {"a wrap from row 23", 23, [&] { print_text(wrapping, false); }, false, true},
        {"new_line on row 24", 24, [] { new_line(); }, true, false},
        {"a line end on row 24", 24, [] { print_text("z", true); }, true, false},
        {"a wrap from row 24", 24, [&] { print_text(wrapping, false); }, true, true},
    };
    for (const Case& c : cases) {
        reset_host();
        for (int row = 1; row <= 24; ++row) {
            cursor_at(row, 1);
            print_text(std::string(1, char('A' + row)), false);
        }
        cursor_at(c.row, 5);
        c.step();
        int reached = c.scrolls ? 24 : c.row + 1;
        EXPECT_EQ(s.cursor_row, reached) << c.what;
        for (int row = 1; row <= 24; ++row) {
            char first = char(cell(row, 1) & 0xFF);
            char want = c.scrolls ? (row < 24 ? char('A' + row + 1) : ' ') : char('A' + row);
            if (row == reached && c.wraps) want = 'y';
            EXPECT_EQ(first, want) << c.what << ", row " << row;
        }
    }
}

TEST_F(TextScreenTest, CarriageReturnAtEndWithLineEndGivesEmptyLine) {
    // The carriage return moves to row 2 and the line end then moves on to row 3, leaving row 2
    // empty.
    print_text("ab\r", true);
    EXPECT_EQ(s.cursor_row, 3);
    EXPECT_EQ(s.cursor_column, 1);
}

TEST_F(TextScreenTest, MakeFitBreaksOnlyWhenTheTextWouldNotFit) {
    struct Case {
        int column;
        std::string text;
        int row_after;
    };
    // The last column a text needs is column + length - 1, and a break comes when that passes 80:
    // "abc" at 79 would need column 81. At column 1 a break could gain nothing, so even 100
    // letters stay.
    const Case cases[] = {
        {1, std::string(100, 'a'), 1}, // never at column 1
        {50, "", 1},                   // never for an empty text
        {78, "abc", 1},                // 78 + 3 - 1 = 80 fits
        {79, "abc", 2},
        {80, "a", 1},
        {80, "ab", 2},
        {40, "\a\a\t\r", 1}, // control codes count as bytes
    };
    for (const Case& c : cases) {
        reset_host();
        cursor_at(1, c.column);
        make_fit(c.text);
        EXPECT_EQ(s.cursor_row, c.row_after) << "column " << c.column << " length " << c.text.size();
    }
}

TEST_F(TextScreenTest, MakeFitDoesNothingWhileHeld) {
    print_text(letters80, false);
    // The cursor is in column 80, where three characters would normally force a break. The held
    // line already has its move pending, and a second one would leave an empty row.
    make_fit("abc");
    EXPECT_EQ(s.cursor_row, 1);
    EXPECT_EQ(s.hold_state, 1);
}

TEST_F(TextScreenTest, TabRunsToNextMultipleOfEight) {
    struct Case {
        int column;
        int spaces;
        int column_after;
    };
    // From column 75 the tab covers 75 to 80, six spaces. The 81 stands for a position past the
    // row, which the check below looks for at the start of row 4.
    for (Case c : {Case{1, 8, 9}, Case{8, 1, 9}, Case{9, 8, 17}, Case{75, 6, 81}}) {
        reset_host();
        s.cells.assign(2000,
                       Relaxed<std::uint16_t>(0x0741)); // 'A' everywhere shows which cells became spaces
        cursor_at(3, c.column);
        // The z marks where the tab ended, and being a further byte it also forces the wrap after
        // column 80.
        print_text("\tz", false);
        int blanks = 0;
        for (int col = c.column; col <= 80 && cell(3, col) == 0x0720; ++col) ++blanks;
        EXPECT_EQ(blanks, c.spaces) << "from column " << c.column;
        if (c.column_after <= 80) {
            EXPECT_EQ(cell(3, c.column_after), 0x0700 | 'z');
        } else {
            EXPECT_EQ(cell(4, 1), 0x0700 | 'z'); // the space in column 80 wrapped, since a byte followed
        }
    }
}

TEST_F(TextScreenTest, TrailingTabInLastColumnHolds) {
    // From column 77 the tab needs four spaces, 77 to 80. With nothing after them the line is
    // held, unlike the tab followed by z above.
    cursor_at(1, 77);
    print_text("\t", false);
    EXPECT_EQ(s.cursor_column, 80);
    EXPECT_EQ(s.hold_state, 1);
}

TEST_F(TextScreenTest, BellSleepsAQuarterSecondAndPrintsNothing) {
    print_text("\a\a", false);
    EXPECT_EQ(virtual_clock.slept_ms, 500);
    EXPECT_EQ(s.cursor_column, 1);
    EXPECT_EQ(cell(1, 1), 0x0720);
}

TEST_F(TextScreenTest, CursorControlCodes) {
    struct Case {
        int row, column;
        char code;
        int row_after, column_after;
    };
    const Case cases[] = {
        {5, 80, 28, 6, 1},  {24, 79, 28, 24, 80}, {24, 80, 28, 24, 80}, {5, 1, 29, 4, 80},
        {1, 1, 29, 1, 1},   {5, 7, 29, 5, 6},     {5, 7, 30, 4, 7},     {1, 7, 30, 1, 7},
        {23, 7, 31, 24, 7}, {24, 7, 31, 24, 7},   {9, 9, 11, 1, 1},     {9, 9, 10, 10, 1},
        {5, 7, 28, 5, 8},   {1, 7, 31, 2, 7},     {2, 7, 30, 1, 7},     {2, 1, 29, 1, 80},
    };
    for (const Case& c : cases) {
        reset_host();
        cursor_at(c.row, c.column);
        print_text(std::string(1, c.code), false);
        EXPECT_EQ(s.cursor_row, c.row_after) << "code " << int(c.code) << " at " << c.row << "," << c.column;
        EXPECT_EQ(s.cursor_column, c.column_after)
            << "code " << int(c.code) << " at " << c.row << "," << c.column;
    }
}

TEST_F(TextScreenTest, OtherControlBytesPrintGlyphs) {
    // Byte 8 prints a glyph here; it deletes only when typed into read_line. Byte 0xdb checks that
    // a char above 0x7f is not sign-extended, which would overwrite the attribute byte.
    print_text(std::string("\x01\x08\x1b\x7f\xdb", 5), false);
    EXPECT_EQ(cell(1, 1), 0x0701);
    EXPECT_EQ(cell(1, 2), 0x0708);
    EXPECT_EQ(cell(1, 3), 0x071b);
    EXPECT_EQ(cell(1, 4), 0x077f);
    EXPECT_EQ(cell(1, 5), 0x07db);
}

TEST_F(TextScreenTest, ClearScreenBlanksRowTwentyFiveAndHomesCursor) {
    // Row 25 is filled too: scrolling leaves it alone, but a clear must blank it.
    s.cells.assign(2000, Relaxed<std::uint16_t>(0x0741));
    cursor_at(12, 40);
    print_text("\f", false);
    for (const auto& c : s.cells) ASSERT_EQ(c.get(), 0x0720);
    EXPECT_EQ(s.cursor_row, 1);
    EXPECT_EQ(s.cursor_column, 1);
}

TEST_F(TextScreenTest, PendingErrorFreezesPrintingAndClearing) {
    print_text("keep", false);
    raise_error(53);
    // Copied after the error is raised, so any difference found later comes from the print or the
    // clear.
    TextScreen before = clone(s);
    print_text("lost", true);
    clear_screen();
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_EQ(s.cells[i].get(), before.cells[i].get());
    // Column 5 is where "keep" left the cursor; the clear would have moved it to column 1.
    EXPECT_EQ(s.cursor_column, 5);
}

TEST_F(TextScreenTest, CloneIsIndependentAndCopyCellsKeepsCursor) {
    print_text("abc", false);
    // The copy owns its cells, so the d printed next must not show up in it.
    TextScreen copy = clone(s);
    print_text("d", false);
    EXPECT_EQ(row_text(copy, 1), "abc");
    EXPECT_EQ(copy.cursor_column, 4);
    copy.cursor_column = 70;
    // The first argument is the target. The d disappears from the screen, while its cursor stays
    // in column 5 and does not take the copy's 70.
    copy_cells_from(s, copy);
    EXPECT_EQ(row_text(s, 1), "abc");
    EXPECT_EQ(s.cursor_column, 5);
}

TEST_F(TextScreenTest, AttributeFollowsColours) {
    s.foreground = 0x1E; // blink bit and yellow
    s.background = 1;
    // The blink bit 0x10 of the foreground moves to bit 7, the background goes to bits 4 and up,
    // and the low four bits stay: 0x80 + 0x10 + 0x0E = 0x9E.
    EXPECT_EQ(text_attribute(s), 0x9E);
    print_text("a", false);
    EXPECT_EQ(cell(1, 1), 0x9E61);
}

} // namespace
