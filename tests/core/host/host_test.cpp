#include "core/host/host.h"

#include "core/console/frames.h"
#include "core/console/text_screen.h"
#include "core/runtime/clock.h"
#include "core/seam/port.h"
#include "platform/posix/posix.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The port's view as the window takes it (pixels) or the terminal (cells): true when fresh.
bool take_frame(FrameView& frame, std::int64_t& next_ms) {
    View view;
    port_view(view, ViewForm::pixels);
    next_ms = view.next_ms;
    if (view.fresh) frame = view.frame;
    return view.fresh;
}
bool take_cells(std::int64_t& next_ms) {
    View view;
    port_view(view, ViewForm::cells);
    next_ms = view.next_ms;
    return view.fresh;
}
CursorView cursor_in_view() {
    View view;
    port_view(view, ViewForm::pixels);
    return view.cursor;
}

// Each wake call, as the platform would be told a frame waits.
std::atomic<int> frames_ready{0};
const FrontEnd counting_front_end = [] {
    FrontEnd f = test_front_end;
    f.wake = [] { frames_ready.fetch_add(1); };
    return f;
}();

// Drives the port as a platform's window loop does: take a frame, then sleep until the port's next
// due time or until wake says the text changed.
struct PresenterTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        the_front_end = &counting_front_end;
        frames_ready = 0;
        install_virtual_clock(0);
        start_presenter();
    }
    void TearDown() override { remove_virtual_clock(); }
    // The times at which takes produced a frame, over two seconds; and how many takes ran.
    std::vector<std::int64_t> frames_over_two_seconds(int& passes) {
        std::vector<std::int64_t> at;
        passes = 0;
        while (ms_clock() < 2000) {
            std::int64_t before = ms_clock();
            FrameView frame;
            std::int64_t next = 0;
            if (take_frame(frame, next)) {
                at.push_back(before);
                EXPECT_EQ(frame.width, 640);
                EXPECT_EQ(frame.height, 400);
            }
            ++passes;
            int ready = frames_ready.load();
            std::int64_t until = std::min<std::int64_t>(next, 2000);
            while (ms_clock() < until && frames_ready.load() == ready)
                sleep_ms(int(std::min<std::int64_t>(virtual_wait_step_ms, until - ms_clock())));
        }
        return at;
    }
};

// A still screen is rendered once, 2 ms after the change, and then nothing wakes the thread.
TEST_F(PresenterTest, StillScreenIsRenderedOnceAndThenSleeps) {
    print_text("numbers", false);
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    EXPECT_EQ(frames, std::vector<std::int64_t>{2});
    EXPECT_LE(passes, 3);
}

// A visible cursor blinks: a frame at every phase change, each 256 ms, and no pass in between.
TEST_F(PresenterTest, VisibleCursorWakesItOnlyAtEachBlinkPhase) {
    print_text("? ", false);
    visible_screen.cursor_visible = 1;
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    std::vector<std::int64_t> want{2};
    for (std::int64_t t = 256; t < 2000; t += 256) want.push_back(t);
    EXPECT_EQ(frames, want);
    EXPECT_LE(passes, int(want.size()) + 2);
}

// A platform that shows the cursor itself gets frames without it and none for its blink; the
// port tells it where the cursor is and where the blink stands.
TEST_F(PresenterTest, PlatformCursorTakesNoFrameAndIsReported) {
    draw_cursor_in_frames(false); // as the host starts a front end with own_cursor
    print_text("? ", false);
    visible_screen.cursor_visible = 1;
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    EXPECT_EQ(frames, std::vector<std::int64_t>{2});
    EXPECT_LE(passes, 3);
    virtual_clock.now = 2000 + 300; // 300 ms into a cycle: the shown half
    CursorView c = cursor_in_view();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.column, 2);
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.colour, 0xAAAAAAu);
    EXPECT_EQ(c.cycle_ms, (2300 % 512));
    visible_screen.cursor_visible = 0;
    EXPECT_FALSE(cursor_in_view().visible);
}

// A front end that draws cells takes the changes at the frames' pace (settled, gapped), and nothing
// for a blinking cursor or blinking text: it renders no frame, and the blink is its own.
TEST_F(PresenterTest, CellsAreTakenAtTheFramesPaceWithNoBlinkTurns) {
    print_text("a", false);
    TextScreen& s = visible_screen;
    s.cursor_visible = 1;
    s.cells[1] = std::uint16_t('b' | 0x8F << 8); // blinking white text
    std::vector<std::int64_t> taken;
    int passes = 0;
    while (ms_clock() < 2000) {
        if (ms_clock() == 12) print_text("c", false); // 10 ms after the first take
        std::int64_t next = 0;
        if (take_cells(next)) taken.push_back(ms_clock());
        ++passes;
        std::int64_t until = std::min<std::int64_t>(next, 2000);
        if (ms_clock() < 12) until = std::min<std::int64_t>(until, 12);
        virtual_clock.now = std::max(until, ms_clock() + 1);
    }
    EXPECT_EQ(taken, (std::vector<std::int64_t>{2, 18}));
    EXPECT_LE(passes, 6) << "a blink woke it";
}

// Prints within the 2 ms after a change make one frame with it; a change 10 ms after a frame waits
// for the 16 ms gap between frames.
TEST_F(PresenterTest, ChangesSettleIntoOneFrameAndFramesKeepTheirGap) {
    print_text("a", false);
    virtual_clock.on_sleep = [](int) {
        std::int64_t now = virtual_clock.now.load();
        if (now == 2) print_text("b", false);  // as the first frame falls due
        if (now == 12) print_text("c", false); // 10 ms after it
    };
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{2, 18}));
    EXPECT_EQ(row_text(visible_screen, 1), "abc");
}

// The first change after a frame tells the platform once; more prints before the next frame do not.
TEST_F(PresenterTest, FirstChangeAfterAFrameTellsThePlatformOnce) {
    FrameView frame;
    std::int64_t next = 0;
    virtual_clock.now = 100;
    EXPECT_FALSE(take_frame(frame, next)); // the start-up screen settles first
    EXPECT_EQ(next, 102);
    virtual_clock.now = 102;
    EXPECT_TRUE(take_frame(frame, next));
    EXPECT_EQ(next, no_frame_due);
    frames_ready = 0;
    print_text("hello", false);
    print_text(" world", false);
    EXPECT_EQ(frames_ready.load(), 1);
    EXPECT_FALSE(take_frame(frame, next)); // it waits for the gap after the last frame
    EXPECT_EQ(next, 118);
    virtual_clock.now = 118;
    EXPECT_TRUE(take_frame(frame, next));
    EXPECT_EQ(frame.based_on, 1u);
    EXPECT_EQ(frame.dirty_width, 11 * 8);
    EXPECT_EQ(frame.dirty_height, 16);
    print_text("!", false);
    EXPECT_EQ(frames_ready.load(), 2);
}

// Pause holds what the platform is given: no frame while it lasts, and the key that ends it tells
// the platform a frame waits, whose changes go on from the frame it has.
TEST_F(PresenterTest, PauseHandsOutNothingAndItsEndTellsThePlatform) {
    FrameView frame;
    std::int64_t next = 0;
    virtual_clock.now = 100;
    EXPECT_FALSE(take_frame(frame, next)); // the start-up screen settles first
    virtual_clock.now = next;
    ASSERT_TRUE(take_frame(frame, next));
    std::uint64_t before = frame.stamp;
    port_event({.kind = EventKind::key_down, .code = key_pause});
    print_text("held", false);
    virtual_clock.now = 500;
    EXPECT_FALSE(take_frame(frame, next));
    EXPECT_EQ(next, no_frame_due);
    frames_ready = 0;
    port_event({.kind = EventKind::key_down, .code = 'x'}); // resumes, and is not stored
    EXPECT_EQ(frames_ready.load(), 1);
    EXPECT_FALSE(take_frame(frame, next)); // the change settles first
    virtual_clock.now = next;
    ASSERT_TRUE(take_frame(frame, next));
    EXPECT_EQ(frame.based_on, before);
    EXPECT_EQ(frame.dirty_x, 0); // the word printed while held, and no more than its row
    EXPECT_GE(frame.dirty_width, 4 * 8);
    EXPECT_EQ(frame.dirty_height, 16);
}

// Where a 640 x 400 frame goes in each mode, by the desktop's rule: the ratios single-precision
// (640 / 400 a little above 1.6) and the sizes truncated.
TEST(PortFit, EachModePlacesTheFrameByTheOneRule) {
    struct Case {
        int client_width, client_height, full_screen;
        FitRect want;
    };
    const Case cases[] = {
        {640, 400, 0, {0, 0, 640, 400}},    {640, 400, 2, {0, 0, 640, 400}},
        {1280, 800, 0, {0, 0, 640, 400}},   {300, 200, 0, {0, 0, 640, 400}},
        {1366, 768, 1, {0, 0, 1366, 768}},  {1280, 800, 2, {0, 0, 1280, 800}},
        {1366, 768, 2, {69, 0, 1228, 768}}, {1024, 768, 2, {0, 64, 1024, 640}},
        {390, 844, 2, {0, 301, 390, 243}},
    };
    for (const Case& c : cases) {
        FitRect r = port_fit(640, 400, c.client_width, c.client_height, c.full_screen);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}),
                  (std::vector<int>{c.want.x, c.want.y, c.want.width, c.want.height}))
            << c.client_width << " x " << c.client_height << " mode " << c.full_screen;
    }
}

// The audio output refused at start-up: the program says which in one line and ends with its status,
// before anything else starts.
AudioStatus refused_audio = AudioStatus::ready;

TEST(AudioOpen, RefusalsEndWithTheirStatusAndLine) {
    struct Case {
        AudioStatus status;
        int exit_status;
        const char* line;
    };
    const Case cases[] = {
        {AudioStatus::no_device, exit_no_audio_device, "numbers: no audio device could be opened\n"},
        {AudioStatus::no_context, exit_no_audio_context, "numbers: no audio context could be created\n"},
    };
    for (const Case& c : cases) {
        reset_host();
        refused_audio = c.status;
        EXPECT_EXIT(
            {
                static SoundOutput refusing = test_sound;
                refusing.open = [] { return refused_audio; };
                the_sound = &refusing;
                host_main(0, nullptr, [] {});
            },
            ::testing::ExitedWithCode(c.exit_status), c.line);
    }
}

} // namespace
