// The silent output stands in for a device that could not open: it plays nothing, but takes each
// block as long as a device would, so tones hold the program as long as with sound.
#include "core/console/silent_sound.h"
#include "core/seam/sound.h"

#include "test_platform.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct SilentSoundTest : ::testing::Test {
    void SetUp() override {
        reset_silent_sound();
        install_virtual_clock(10000);
    }
    void TearDown() override {
        remove_virtual_clock();
        reset_silent_sound();
    }
    std::vector<std::int16_t> block = std::vector<std::int16_t>(4096 * 2);
};

TEST_F(SilentSoundTest, EachBlockPlaysForItsLengthAfterTheOneBefore) {
    EXPECT_EQ(silent_sound.played(), 0u);
    EXPECT_FALSE(silent_sound.playing());
    // 441 frames are 10 ms, 882 are 20 ms: handed over together, they end at 10 and 30 ms.
    ASSERT_TRUE(silent_sound.queue(block.data(), 441));
    ASSERT_TRUE(silent_sound.queue(block.data(), 882));
    struct Case {
        std::int64_t at_ms;
        std::uint64_t played;
        bool playing;
    };
    for (Case c : {Case{0, 0, true}, Case{9, 0, true}, Case{10, 1, true}, Case{29, 1, true},
                   Case{30, 2, false}, Case{500, 2, false}}) {
        virtual_clock.now = 10000 + c.at_ms;
        EXPECT_EQ(silent_sound.played(), c.played) << "at " << c.at_ms << " ms";
        EXPECT_EQ(silent_sound.playing(), c.playing) << "at " << c.at_ms << " ms";
    }
}

// The output asked only whether it plays (as the housekeeping asks once all is handed over) still
// learns that its blocks have ended.
TEST_F(SilentSoundTest, PlayingEndsWhenTheLastBlockHasWithoutAskingWhatPlayed) {
    ASSERT_TRUE(silent_sound.queue(block.data(), 441));
    virtual_clock.now += 10;
    EXPECT_FALSE(silent_sound.playing());
    EXPECT_EQ(silent_sound.played(), 1u);
}

// A block handed over after the sound has run out starts when it is handed over, not when the
// last one ended: a pause between tones is not made up by playing the next one early.
TEST_F(SilentSoundTest, ABlockAfterSilenceStartsWhenItIsHandedOver) {
    ASSERT_TRUE(silent_sound.queue(block.data(), 441)); // ends at 10 ms
    virtual_clock.now += 1000;
    ASSERT_TRUE(silent_sound.queue(block.data(), 4096)); // 92.88 ms from now
    virtual_clock.now += 92;
    EXPECT_EQ(silent_sound.played(), 1u);
    EXPECT_TRUE(silent_sound.playing());
    virtual_clock.now += 1;
    EXPECT_EQ(silent_sound.played(), 2u);
    EXPECT_FALSE(silent_sound.playing());
}

// Like a device, it holds at most audio_queue_depth blocks: one more is refused until the oldest
// has played, and the ones after it keep their order and their times.
TEST_F(SilentSoundTest, AFullQueueRefusesABlockUntilTheOldestHasPlayed) {
    for (int i = 0; i < audio_queue_depth; ++i) ASSERT_TRUE(silent_sound.queue(block.data(), 441)) << i;
    EXPECT_FALSE(silent_sound.queue(block.data(), 441));
    virtual_clock.now += 10; // the first of them has played
    EXPECT_EQ(silent_sound.played(), 1u);
    // After the last, which ends at 10 ms times the depth: 20 ms more.
    ASSERT_TRUE(silent_sound.queue(block.data(), 882));
    EXPECT_FALSE(silent_sound.queue(block.data(), 441));
    virtual_clock.now = 10000 + 10 * audio_queue_depth + 19;
    EXPECT_EQ(silent_sound.played(), std::uint64_t(audio_queue_depth));
    virtual_clock.now += 1;
    EXPECT_EQ(silent_sound.played(), std::uint64_t(audio_queue_depth) + 1);
    EXPECT_FALSE(silent_sound.playing());
}

} // namespace
