#include "platform/tty/tty.h"

#include "core/runtime/message_box.h"

#include <gtest/gtest.h>

namespace {

// A cell holds the character in its low byte and the attribute in its high byte, so grey(' ') is
// 0x0720. The cast to uint8_t keeps a character above 0x7F from sign-extending over the attribute.
constexpr std::uint16_t grey(char c) { return std::uint16_t(std::uint8_t(c) | 0x07 << 8); }

PageCells blank_page() {
    PageCells cells;
    cells.fill(grey(' '));
    return cells;
}

// Row and column count from 0. Nothing is clipped: text past column 79 runs on into the next row,
// so the caller must keep it inside the page.
void print(PageCells& cells, int row, int column, std::string_view text, int attribute = 0x07) {
    for (char c : text)
        cells[std::size_t(row * page_columns + column++)] = std::uint16_t(std::uint8_t(c) | attribute << 8);
}

TerminalLook sixteen_colours() { return TerminalLook{}; }

TEST(PagePainter, FirstPaintClearsAndDrawsEveryCellThenNothingWhenNothingChanged) {
    PainterState state;
    PageCells cells = blank_page();
    print(cells, 0, 0, "numbers");
    std::string first = paint_page(state, sixteen_colours(), cells, CursorView{});
    // rfind with position 0 can match only at the start, which makes this a prefix test: reset,
    // home, clear, move to the first cell, set the colour, then the text.
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0;37;40mnumbers", 0), 0u) << first;
    // Every row begins with a move; the colour is set once.
    EXPECT_EQ(first.find("\x1b[25;1H"), first.rfind("\x1b[25;1H"));
    // Needed beside the check above, which would also hold if the move were missing, since both
    // searches would then give npos.
    EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[0;37;40m"), first.rfind("\x1b[0;37;40m"));
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, CursorView{}), "");
}

TEST(PagePainter, OnlyChangedCellsAreSentEachRunAfterOneMove) {
    PainterState state;
    PageCells cells = blank_page();
    print(cells, 2, 10, "score: 41");
    paint_page(state, sixteen_colours(), cells, CursorView{});
    // The text began at column 10, so its digits stand at 17 and 18, and both change. Row 2,
    // column 17 counted from 0 becomes 3;18 in the escape, which counts from 1.
    print(cells, 2, 17, "57");
    // Attribute 0x1E is ground 1 (blue) under ink 14 (yellow), sent as 44 and 93. The jump to
    // another row needs a second move.
    print(cells, 5, 0, "x", 0x1E);
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, CursorView{}),
              "\x1b[3;18H\x1b[0;37;40m57\x1b[6;1H\x1b[0;93;44mx");
}

TEST(PagePainter, ATurnScreenAfterTheFirstTakesLessThanAQuarterOfAFullPaint) {
    auto turn = [](int number, int score) {
        PageCells cells = blank_page();
        print(cells, 0, 0, "current number in play: " + std::to_string(number));
        print(cells, 1, 0, "your turn");
        print(cells, 2, 0, "your numbers: 4  3  4  0  0  " + std::to_string(number));
        print(cells, 3, 0, "CPU numbers: 3  4  4  0  0  0");
        print(cells, 4, 0, "move count: " + std::to_string(number + 1));
        print(cells, 7, 0, "your score: " + std::to_string(score));
        print(cells, 9, 0, "press any key to continue");
        return cells;
    };
    PainterState state;
    std::size_t full = paint_page(state, sixteen_colours(), turn(4, 12), CursorView{}).size();
    std::size_t next = paint_page(state, sixteen_colours(), turn(5, 19), CursorView{}).size();
    // Only four cells differ between the two turns: the number in two places, the move count, and
    // the last digit of the score (12 to 19). Multiplying instead of dividing keeps integer
    // rounding out of the comparison.
    EXPECT_LE(next * 4, full) << next << " of " << full;
}

TEST(PagePainter, ColoursAsTheTerminalOffersThem) {
    struct Case {
        const char* what;
        TerminalLook look;
        int attribute;
        const char* sgr;
    };
    TerminalLook eight;
    eight.colours = 8;
    TerminalLook direct;
    // With direct colour the palette entry is sent as decimal red, green and blue: ink 14 is
    // 0xFFFF55, hence 255;255;85, and ground 1 is 0x0000AA, hence 0;0;170.
    direct.direct_colour = true;
    direct.palette[14] = 0xFFFF55;
    direct.palette[1] = 0x0000AA;
    TerminalLook none;
    none.colours = -1;
    // The attribute numbers colours with blue as 1 and red as 4, while the escapes have red as 1
    // and blue as 4. So 0x34, ink 4 on ground 3, must come out as 31 and 46. In 0x87 the top bit
    // means blinking and is not part of the ground.
    const Case cases[] = {
        {"grey on black", {}, 0x07, "\x1b[0;37;40m"},
        {"yellow on blue", {}, 0x1E, "\x1b[0;93;44m"},
        {"red on cyan", {}, 0x34, "\x1b[0;31;46m"},
        {"blinking", {}, 0x87, "\x1b[0;5;37;40m"},
        {"bright in bold where only 8", eight, 0x1E, "\x1b[0;1;33;44m"},
        {"exact palette", direct, 0x1E, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
        {"no colours: light ground reversed", none, 0x70, "\x1b[0;7m"},
    };
    for (const Case& c : cases) {
        PainterState state;
        PageCells cells = blank_page();
        // A blank baseline, so that the second paint holds just the one changed cell and its
        // colour.
        paint_page(state, c.look, cells, CursorView{});
        print(cells, 0, 0, "A", c.attribute);
        EXPECT_EQ(paint_page(state, c.look, cells, CursorView{}), std::string("\x1b[1;1H") + c.sgr + "A")
            << c.what;
    }
}

TEST(PagePainter, CharactersAsUnicodeOrAsciiStandIns) {
    PageCells cells = blank_page();
    cells[0] = 0x07C9; // ╔
    cells[1] = 0x0782; // é
    cells[2] = 0x07B1; // ▒
    for (bool utf8 : {true, false}) {
        // A new state for each look makes both paints whole; a kept one would send only
        // differences.
        PainterState state;
        TerminalLook look;
        look.utf8 = utf8;
        std::string bytes = paint_page(state, look, cells, CursorView{});
        EXPECT_NE(bytes.find(utf8 ? "╔é▒ " : "+e# "), std::string::npos) << utf8;
    }
}

TEST(PagePainter, TheTerminalsCursorFollowsTheGamesAndHidesWithIt) {
    PainterState state;
    PageCells cells = blank_page();
    paint_page(state, sixteen_colours(), cells, CursorView{});
    CursorView cursor;
    cursor.visible = true;
    cursor.row = 0;
    cursor.column = 33;
    // A visible cursor is moved first and then shown. After that, a change of column sends only
    // the move, and hiding sends only the hide.
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, cursor), "\x1b[1;34H\x1b[?25h");
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, cursor), "");
    cursor.column = 34;
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, cursor), "\x1b[1;35H");
    cursor.visible = false;
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, cursor), "\x1b[?25l");
}

TEST(PagePainter, SizeNoticeSaysWhatIsNeededAndTheNextPaintIsWhole) {
    PainterState state;
    PageCells cells = blank_page();
    paint_page(state, sixteen_colours(), cells, CursorView{});
    const std::string clear = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    EXPECT_EQ(paint_size_notice(state, 79, 23),
              clear + "numbers needs a terminal of 80 x 24 or more; this one is 79 x 23.");
    // The cells are the same as in the first paint, so a state that still remembered them would
    // return nothing and leave the notice on the screen. The notice has to make the state forget
    // the page.
    EXPECT_EQ(paint_page(state, sixteen_colours(), cells, CursorView{}).rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

TEST(PagePainter, SizeNoticeWrapsAtSpacesToTheWidthThereIs) {
    struct Case {
        int columns, rows;
        std::string lines; // the notice's rows after the clear, each after its move
    };
    // At 20 columns "terminal of 80 x 24" takes 19, and " or" would make it 22, so the line breaks
    // there. At 6 columns a word longer than the row is cut: "numbers" becomes "number" and "s".
    // The first row has no move because the clear has already sent the cursor home.
    const Case cases[] = {
        {20, 5, "numbers needs a\x1b[2;1Hterminal of 80 x 24\x1b[3;1Hor more; this one is\x1b[4;1H20 x 5."},
        {20, 2, "numbers needs a\x1b[2;1Hterminal of 80 x 24"}, // no row below the terminal's last
        {6, 30,
         "number\x1b[2;1Hs\x1b[3;1Hneeds\x1b[4;1Ha\x1b[5;1Htermin\x1b[6;1Hal of\x1b[7;1H80 x"
         "\x1b[8;1H24 or\x1b[9;1Hmore;\x1b[10;1Hthis\x1b[11;1Hone is\x1b[12;1H6 x\x1b[13;1H30."},
    };
    for (const Case& c : cases) {
        PainterState state;
        EXPECT_EQ(paint_size_notice(state, c.columns, c.rows), "\x1b[0m\x1b[H\x1b[2J\x1b[?25l" + c.lines)
            << c.columns << " x " << c.rows;
    }
}

TEST(PagePainter, TwentyFourRowsShowEveryRowButTheTwentyFifth) {
    PainterState state;
    TerminalLook look;
    look.rows = 24;
    PageCells cells = blank_page();
    print(cells, 23, 0, "press any key to continue");
    std::string bytes = paint_page(state, look, cells, CursorView{});
    EXPECT_NE(bytes.find("\x1b[24;1H"), std::string::npos);
    EXPECT_NE(bytes.find("press any key to continue"), std::string::npos);
    // Searched without a column, so a move to any place in row 25 would be caught.
    EXPECT_EQ(bytes.find("\x1b[25;"), std::string::npos) << "a row the terminal does not have";
}

// Keeps the low bytes only, so a change of attribute alone does not show in the result. The codes
// are those of the page, not UTF-8.
std::string row_text(const PageCells& cells, int row) {
    std::string s;
    for (int c = 0; c < page_columns; ++c) s += char(cells[std::size_t(row * page_columns + c)] & 0xFF);
    return s;
}

TEST(MessageBox, FramedInTheMiddleWithTitleTextAndButtons) {
    PageCells cells = blank_page();
    draw_box(cells,
             make_message_box("Line:84\nPermission denied\nContinue?", "Unhandled Error #70",
                              MessageButtons::yes_no),
             page_rows);
    // The box is 25 columns by 7 rows on a page of 80 by 25, so it starts at column 27, (80 - 25)
    // / 2 rounded down, and at row 9, (25 - 7) / 2.
    EXPECT_EQ(row_text(cells, 9).substr(27, 25), "\xC9\xCD Unhandled Error #70 \xCD\xBB");
    EXPECT_EQ(row_text(cells, 10).substr(27, 25), "\xBA Line:84               \xBA");
    EXPECT_EQ(row_text(cells, 14).substr(27, 25), "\xBA   [ Yes ]   [ No ]    \xBA");
    EXPECT_EQ(row_text(cells, 15).substr(27, 25), "\xC8" + std::string(23, '\xCD') + "\xBC");
    // The frame is at column 27 and three spaces follow, so column 31 is the bracket that opens
    // the Yes button.
    EXPECT_EQ(cells[std::size_t(14 * page_columns + 31)] >> 8, 0x1F) << "the marked button stands out";
    EXPECT_EQ(row_text(cells, 8), std::string(80, ' '));
}

TEST(MessageBox, FitsInTheRowsShown) {
    struct Case {
        const char* text;
        int rows, top, bottom; // the frame's first and last row, 0-based
    };
    // Seven rows in 24 start at (24 - 7) / 2 = 8 and end at 14. The 22 lines do not fit along with
    // the frame and buttons, so that box takes rows 0 to 23.
    const Case cases[] = {
        {"Line:84\nPermission denied\nContinue?", 24, 8, 14},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\n22", 24, 0, 23},
    };
    for (const Case& c : cases) {
        PageCells cells = blank_page();
        draw_box(cells, make_message_box(c.text, "title", MessageButtons::ok), c.rows);
        int top = -1, bottom = -1;
        // Looks through the whole page, not just c.rows, so that anything drawn below the rows
        // shown would move bottom past its expected value.
        for (int row = 0; row < page_rows; ++row)
            if (row_text(cells, row) != std::string(80, ' ')) {
                if (top < 0) top = row;
                bottom = row;
            }
        EXPECT_EQ(top, c.top) << c.text;
        EXPECT_EQ(bottom, c.bottom) << c.text;
        EXPECT_EQ(row_text(cells, c.bottom)[40], '\xCD') << "the bottom edge is drawn";
    }
}

} // namespace
