#include "host/host.h"

#include "console/frames.h"
#include "console/text_screen.h"
#include "io/clock.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct HousekeepingTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        install_virtual_clock(0);
        // Ends whatever wait is under way at two seconds, so that the last pass returns.
        virtual_clock.on_sleep = [](int) {
            if (virtual_clock.now.load() >= 2000) wake(housekeeping_wakeup);
        };
    }
    void TearDown() override { remove_virtual_clock(); }
    // The times at which passes produced a frame, over two seconds; and how many passes ran.
    std::vector<std::int64_t> frames_over_two_seconds(int& passes) {
        std::vector<std::int64_t> at;
        passes = 0;
        std::uint64_t seen = latest_stamp.load();
        while (ms_clock() < 2000) {
            std::int64_t before = ms_clock();
            housekeeping_pass();
            ++passes;
            bool produced = false;
            for (const FrameSlot& slot : frame_slots)
                if (slot.stamp.load() > seen && slot.state.load() == SlotState::ready) produced = true;
            if (produced) at.push_back(before);
            seen = latest_stamp.load();
        }
        return at;
    }
};

// A still screen is rendered once, 2 ms after the change, and then nothing wakes the thread.
TEST_F(HousekeepingTest, StillScreenIsRenderedOnceAndThenSleeps) {
    print_text("numbers", false);
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    EXPECT_EQ(frames, std::vector<std::int64_t>{2});
    EXPECT_LE(passes, 3);
}

// A visible cursor blinks: a frame at every phase change, each 256 ms, and no pass in between.
TEST_F(HousekeepingTest, VisibleCursorWakesItOnlyAtEachBlinkPhase) {
    print_text("? ", false);
    visible_screen.cursor_visible = 1;
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    std::vector<std::int64_t> want{2};
    for (std::int64_t t = 256; t < 2000; t += 256) want.push_back(t);
    EXPECT_EQ(frames, want);
    EXPECT_LE(passes, int(want.size()) + 2);
}

// Prints within the 2 ms after a change make one frame with it; a change 10 ms after a frame waits
// for the 16 ms gap between frames.
TEST_F(HousekeepingTest, ChangesSettleIntoOneFrameAndFramesKeepTheirGap) {
    print_text("a", false);
    virtual_clock.on_sleep = [](int) {
        std::int64_t now = virtual_clock.now.load();
        if (now == 2) print_text("b", false);  // as the first frame falls due
        if (now == 12) print_text("c", false); // 10 ms after it
        if (now >= 2000) wake(housekeeping_wakeup);
    };
    int passes = 0;
    std::vector<std::int64_t> frames = frames_over_two_seconds(passes);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{2, 18}));
    EXPECT_EQ(row_text(visible_screen, 1), "abc");
}

// On the real clock a print wakes a housekeeping thread that sleeps with nothing due.
TEST(HousekeepingWake, PrintWakesTheSleepingThread) {
    reset_host();
    std::atomic<bool> stop{false};
    std::thread housekeeping([&] {
        while (!stop.load()) housekeeping_pass();
    });
    auto wait_for_frame_after = [](std::uint64_t stamp) {
        std::int64_t deadline = ms_clock() + 10000;
        while (latest_stamp.load() <= stamp && ms_clock() < deadline) sleep_ms(1);
        return latest_stamp.load() > stamp;
    };
    EXPECT_TRUE(wait_for_frame_after(0)); // the start-up frame
    std::uint64_t before = latest_stamp.load();
    print_text("hello", false);
    EXPECT_TRUE(wait_for_frame_after(before)) << "the print did not wake the housekeeping thread";
    stop.store(true);
    wake(housekeeping_wakeup);
    housekeeping.join();
}

} // namespace
