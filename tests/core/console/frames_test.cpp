#include "core/console/font.h"
#include "core/console/frames.h"
#include "core/console/text_screen.h"
#include "reference_frame.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Blink slots of about 32 ms, as the port counts them: bit 3 is the blink phase.
std::uint32_t frame_counter = 0;
bool blink_on() { return (frame_counter & 8) != 0; }

struct DisplayTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        frame_counter = 0;
    }
    TextScreen& s = visible_screen;
    Frame f;
    // One render by the front end's thread, and the counter that drives the blink phase.
    bool render() {
        bool drawn = render_frame(s, f, blink_on());
        ++frame_counter;
        return drawn;
    }
    // What the platform shows: the frame as the last render left it.
    const Frame& show() { return f; }
    void expect_frame(const Frame& frame, const ReferenceFrame& want) {
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 400);
        for (std::size_t i = 0; i < want.pixels.size(); ++i)
            ASSERT_EQ(frame.pixels[i], want.pixels[i]) << "pixel " << i % 640 << "," << i / 640;
    }
};

TEST_F(DisplayTest, GlyphTableIsTheFontFile) {
    ASSERT_EQ(font_file().size(), 4096u);
    for (int code = 0; code < 256; ++code)
        for (int row = 0; row < 16; ++row)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(glyph_table_8x16[std::size_t(code * 128 + row * 8 + x)] != 0,
                          (font_file()[std::size_t(code * 16 + row)] & (0x80 >> x)) != 0);
    for (int code : {0, 32, 255})
        for (int i = 0; i < 128; ++i) ASSERT_EQ(glyph_pixels(std::uint8_t(code))[i], 0) << code;
    EXPECT_EQ(text_palette[7], 0xFFAAAAAAu);
    EXPECT_EQ(text_palette[6], 0xFFAA5500u);
}

TEST_F(DisplayTest, FirstFrameIsFullAndMatchesTheFont) {
    print_text("A", false);
    s.cursor_row = 2;
    ASSERT_TRUE(render());
    ReferenceFrame want;
    reference_text(want, 1, 1, "A");
    expect_frame(show(), want);
}

TEST_F(DisplayTest, NothingChangedDrawsNothing) {
    ASSERT_TRUE(render());
    std::uint64_t first = f.stamp;
    EXPECT_FALSE(render());
    EXPECT_EQ(f.stamp, first);
}

TEST_F(DisplayTest, IncrementalFrameBuildsOnThePrevious) {
    print_text("current number in play: 3 ", true);
    render();
    show();
    print_text("your turn", true);
    s.cells[24 * 80 + 79] = 0x07DB; // a full block in the last cell
    ASSERT_TRUE(render());
    ReferenceFrame want;
    reference_text(want, 1, 1, "current number in play: 3 ");
    reference_text(want, 2, 1, "your turn");
    reference_text(want, 25, 80, "\xdb");
    expect_frame(show(), want);
}

// Each frame remembers what its own pixels show: two frames rendered in turn each draw only what
// changed since their own last render, and come out as the screen.
TEST_F(DisplayTest, TwoFramesRenderedInTurnEachBuildOnTheirOwnLast) {
    Frame other;
    print_text("current number in play: 3 ", true);
    ASSERT_TRUE(render());
    ASSERT_TRUE(render_frame(s, other, blink_on()));
    EXPECT_EQ(other.based_on, 0u) << "a frame's first render is whole";
    print_text("your turn", true);
    std::uint64_t last = f.stamp;
    ASSERT_TRUE(render());
    EXPECT_EQ(f.based_on, last);
    print_text("cpu turn", true);
    last = other.stamp;
    ASSERT_TRUE(render_frame(s, other, blink_on()));
    EXPECT_EQ(other.based_on, last) << "drawn over its own last render, not whole";
    EXPECT_EQ(other.dirty_y, 16) << "only the rows that changed since its last: 2 and 3";
    EXPECT_EQ(other.dirty_height, 32);
    ReferenceFrame want;
    reference_text(want, 1, 1, "current number in play: 3 ");
    reference_text(want, 2, 1, "your turn");
    reference_text(want, 3, 1, "cpu turn");
    expect_frame(other, want);
    EXPECT_NE(other.stamp, f.stamp);
}

TEST_F(DisplayTest, ClearedScreenAfterManyFramesIsBlank) {
    for (int i = 0; i < 10; ++i) {
        print_text("line " + std::to_string(i), true);
        render();
        show();
    }
    clear_screen();
    render();
    expect_frame(show(), ReferenceFrame());
}

TEST_F(DisplayTest, CursorBlinksOnPixelRowFourteenWhileVisible) {
    print_text("? ", false);
    s.cursor_visible = 1;
    // Eight renders with the phase off, eight with it on, and so on.
    for (int pass = 0; pass < 32; ++pass) {
        bool phase = (frame_counter & 8) != 0;
        bool drawn = render();
        if (pass > 0 && pass % 8 != 0) {
            EXPECT_FALSE(drawn) << "pass " << pass;
            continue;
        }
        ASSERT_TRUE(drawn) << "pass " << pass;
        ReferenceFrame want;
        reference_text(want, 1, 1, "?");
        if (phase) reference_cursor(want, 1, 3);
        expect_frame(show(), want);
    }
}

// Hidden where it stands (line input ends, say) the cursor goes at once, not at its next phase.
TEST_F(DisplayTest, HidingTheCursorWithoutMovingItErasesIt) {
    print_text("? ", false);
    s.cursor_visible = 1;
    frame_counter = 8; // the blink phase that shows the cursor
    ASSERT_TRUE(render());
    ReferenceFrame shown;
    reference_text(shown, 1, 1, "?");
    reference_cursor(shown, 1, 3);
    expect_frame(show(), shown);
    s.cursor_visible = 0;
    ASSERT_TRUE(render()) << "a hidden cursor must take a frame";
    ReferenceFrame hidden;
    reference_text(hidden, 1, 1, "?");
    expect_frame(show(), hidden);
}

// The cursor moves while no cell changes (as when line input steps back): the cell it left is drawn
// again without it at once, or a stale cursor line stays behind. The cell it moved to is drawn only
// when the blink phase next changes, so the cursor shows there from the next "on" phase.
TEST_F(DisplayTest, MovingAVisibleCursorRedrawsTheCellItLeft) {
    print_text("? ab", false);
    s.cursor_visible = 1;
    frame_counter = 8; // the blink phase that shows the cursor
    ASSERT_TRUE(render());
    ReferenceFrame before;
    reference_text(before, 1, 1, "? ab");
    reference_cursor(before, 1, 5);
    expect_frame(show(), before);

    s.cursor_column = 3;
    ASSERT_TRUE(render());
    ReferenceFrame moved;
    reference_text(moved, 1, 1, "? ab");
    expect_frame(show(), moved);

    frame_counter = 16; // the phase turns off, then on again
    ASSERT_TRUE(render());
    show();
    frame_counter = 24;
    ASSERT_TRUE(render());
    ReferenceFrame shown;
    reference_text(shown, 1, 1, "? ab");
    reference_cursor(shown, 1, 3);
    expect_frame(show(), shown);
}

TEST_F(DisplayTest, NoCursorOutsideLineInput) {
    frame_counter = 8;
    render();
    expect_frame(show(), ReferenceFrame());
}

TEST_F(DisplayTest, BlinkingTextDisappearsInTheBlinkPhase) {
    s.cells[0] = 0x8741; // blinking A
    render();
    ReferenceFrame on;
    reference_text(on, 1, 1, "A");
    expect_frame(show(), on);
    frame_counter = 8;
    render();
    expect_frame(show(), ReferenceFrame());
}

TEST_F(DisplayTest, ColoursComeFromThePalette) {
    s.cells[0] = 0x1EDB; // yellow full block on blue
    s.cells[1] = 0x4020; // red background blank
    s.cells[2] = 0x1720; // blue background blank (bit 0 of the background)
    render();
    const Frame& shown = show();
    EXPECT_EQ(shown.pixels[0], 0xFFFFFF55u);
    EXPECT_EQ(shown.pixels[8], 0xFFAA0000u);
    EXPECT_EQ(shown.pixels[16], 0xFF0000AAu);
}

// A blink of the cursor changes one cell: the frame says so, and says which frame it was drawn over,
// so that the window uploads and shows only that cell.
TEST_F(DisplayTest, BlinkFrameNamesTheOneCellItChanged) {
    print_text("? ", false);
    s.cursor_visible = 1;
    ASSERT_TRUE(render());
    EXPECT_EQ(f.based_on, 0u);
    EXPECT_EQ(f.dirty_width * f.dirty_height, 640 * 400);
    std::uint64_t first_stamp = f.stamp;
    frame_counter = 8; // the cursor's phase
    ASSERT_TRUE(render());
    const Frame& blink = show();
    EXPECT_EQ(blink.based_on, first_stamp);
    EXPECT_EQ(blink.dirty_x, 16);
    EXPECT_EQ(blink.dirty_y, 0);
    EXPECT_EQ(blink.dirty_width, 8);
    EXPECT_EQ(blink.dirty_height, 16);
}

// The rectangle a frame names is the whole page at first, then only the cell that changed, any
// cell of the page (the last one alone too).
TEST_F(DisplayTest, AFrameNamesTheCellThatChangedAnywhereOnThePage) {
    ASSERT_TRUE(render());
    EXPECT_EQ(f.dirty_x, 0);
    EXPECT_EQ(f.dirty_y, 0);
    EXPECT_EQ(f.dirty_width, 640);
    EXPECT_EQ(f.dirty_height, 400);
    struct Case {
        int row, column;
    };
    for (Case c : {Case{1, 1}, Case{13, 1}, Case{1, 80}, Case{25, 1}, Case{25, 80}, Case{24, 41}}) {
        s.cells[std::size_t((c.row - 1) * 80 + c.column - 1)] = 0x0741;
        ASSERT_TRUE(render()) << "row " << c.row << ", column " << c.column;
        EXPECT_EQ(f.dirty_x, (c.column - 1) * 8) << "row " << c.row << ", column " << c.column;
        EXPECT_EQ(f.dirty_y, (c.row - 1) * 16) << "row " << c.row << ", column " << c.column;
        EXPECT_EQ(f.dirty_width, 8) << "row " << c.row << ", column " << c.column;
        EXPECT_EQ(f.dirty_height, 16) << "row " << c.row << ", column " << c.column;
    }
}

// Blinking text keeps the page blinking with the cursor hidden too; without it nothing does.
TEST_F(DisplayTest, BlinkingTextKeepsThePageBlinking) {
    EXPECT_FALSE(screen_blinks(s));
    s.cells[1999] = 0x8741;
    EXPECT_TRUE(screen_blinks(s));
}

// Every frame drawn over the last equals the same screen drawn whole, and every pixel that differs
// from the frame it was drawn over lies inside its changed rectangle: random prints, colours,
// blinking text and cursor moves. Cursor moves and visibility changes come with a blink phase
// change, which is when the renderer takes them up. (What a whole frame shows is the golden
// frames' business.)
// The cursor is drawn in its own cell wherever it stands, the page's corners too, and keeps the
// page blinking while it is shown.
TEST_F(DisplayTest, TheCursorIsDrawnInItsCellAnywhereOnThePage) {
    const int at[][2] = {{1, 1}, {1, 80}, {2, 1}, {10, 5}, {24, 79}, {25, 1}, {25, 80}};
    for (auto [row, column] : at) {
        reset_host();
        s.cursor_row = std::int16_t(row);
        s.cursor_column = std::int16_t(column);
        s.cursor_visible = 1;
        EXPECT_TRUE(screen_blinks(s)) << "row " << row << ", column " << column;
        Frame frame;
        ASSERT_TRUE(render_frame(s, frame, true));
        ReferenceFrame want;
        reference_cursor(want, row, column);
        SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
        expect_frame(frame, want);
        s.cursor_visible = 0;
        EXPECT_FALSE(screen_blinks(s)) << "hidden, row " << row << ", column " << column;
    }
}

TEST_F(DisplayTest, IncrementalFramesEqualTheWholeScreenAndStayInsideTheirRectangle) {
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int partial_frames = 0;
    ASSERT_TRUE(render_frame(s, f, blink_on()));
    for (int step = 0; step < 400; ++step) {
        switch (pick(6)) {
        case 0:
        case 1:
        case 2:
            for (int n = 1 + pick(20); n > 0; --n)
                s.cells[std::size_t(pick(2000))] = std::uint16_t(pick(256) << 8 | pick(256));
            break;
        case 3:
            s.cursor_row = std::int16_t(1 + pick(25));
            s.cursor_column = std::int16_t(1 + pick(80));
            frame_counter += 8;
            break;
        case 4:
            s.cursor_visible = std::uint8_t(!s.cursor_visible);
            frame_counter += 8;
            break;
        default: frame_counter += std::uint32_t(1 + pick(16)); break;
        }
        Frame before = f;
        if (!render_frame(s, f, blink_on())) continue;
        ASSERT_NE(f.based_on, 0u) << "step " << step << ": drawn whole, not over the last frame";
        ASSERT_EQ(f.based_on, before.stamp) << "step " << step;
        ++partial_frames;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x) {
                bool inside = x >= f.dirty_x && x < f.dirty_x + f.dirty_width && y >= f.dirty_y &&
                              y < f.dirty_y + f.dirty_height;
                std::size_t at = std::size_t(y * 640 + x);
                if (inside) continue;
                ASSERT_EQ(f.pixels[at], before.pixels[at]) << "step " << step << " at " << x << "," << y;
            }
        // The same screen drawn whole into a frame of its own; the chain goes on from it.
        Frame whole;
        ASSERT_TRUE(render_frame(s, whole, blink_on()));
        ASSERT_EQ(whole.based_on, 0u);
        ASSERT_EQ(f.pixels, whole.pixels) << "step " << step;
        f = whole;
    }
    EXPECT_GT(partial_frames, 100); // the rectangles were tried, not only whole frames
}

} // namespace
