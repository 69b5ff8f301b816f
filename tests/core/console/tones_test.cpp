#include "core/console/tone_ring.h"
#include "core/console/tones.h"

#include "core/host/host.h"
#include "core/runtime/errors.h"
#include "platform/posix/posix.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace {

// An audio output the test holds in its hand: it keeps every block handed to it and plays none
// until the test says so.
struct FakeAudio {
    std::vector<std::vector<std::int16_t>> queued;
    std::uint64_t done = 0;
    bool playing = false;
    bool idle = true;
};
FakeAudio fake_audio;

const SoundOutput fake_sound = {
    .queue =
        [](const std::int16_t* frames, int count) {
            if (fake_audio.queued.size() - fake_audio.done >= audio_queue_depth) return false;
            fake_audio.queued.emplace_back(frames, frames + count * 2);
            fake_audio.playing = true;
            return true;
        },
    .played = [] { return fake_audio.done; },
    .playing = [] { return fake_audio.playing; },
    .idle = [](bool idle) { fake_audio.idle = idle; },
};

struct TonesTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        the_sound = &fake_sound;
        fake_audio = FakeAudio();
        if (!audio_is_open()) audio_open();
        install_virtual_clock(10000);
    }
    void TearDown() override { remove_virtual_clock(); }
    std::uint32_t take_error() { return host_state.pending_error.exchange(0); }
    static int blocks_waiting() { return tone_stream_view().blocks_waiting; }
    static int partial_bytes() { return tone_stream_view().partial_bytes; }
};

TEST_F(TonesTest, FrameCountsEndBeforeARisingZeroCrossing) {
    struct Case {
        double frequency, ticks;
        int made, kept;
    };
    for (Case c : {Case{200, 2, 4846, 4631}, Case{600, 1, 2423, 2353}, Case{600, 2, 4846, 4778},
                   Case{0, 1, 2423, 2423}}) {
        ToneSamples tone = synthesize_tone(c.frequency, c.ticks / 18.2);
        EXPECT_EQ(tone.frames, c.kept) << c.frequency << " Hz, " << c.ticks << " ticks";
        EXPECT_EQ(tone.samples.size(), std::size_t(c.kept) * 2);
    }
}

TEST_F(TonesTest, TriangleWaveShape) {
    ToneSamples tone = synthesize_tone(600, 1 / 18.2);
    double step = 4.0 * 600 / 44100;
    for (int i = 0; i < tone.frames; ++i) {
        // A triangle starting at 0 and rising, period 44100 / 600 frames, peak 32767.
        double phase = std::fmod(i * step, 4.0);
        double value = phase < 1 ? phase : phase < 3 ? 2 - phase : phase - 4;
        ASSERT_NEAR(tone.samples[std::size_t(i) * 2], value * 32767, 2.0) << "frame " << i;
        ASSERT_EQ(tone.samples[std::size_t(i) * 2], tone.samples[std::size_t(i) * 2 + 1]);
    }
    EXPECT_EQ(tone.samples[0], 0);
}

TEST_F(TonesTest, SilenceIsAllZeros) {
    ToneSamples tone = synthesize_tone(0, 1 / 18.2);
    for (std::int16_t s : tone.samples) ASSERT_EQ(s, 0);
}

// Above 22050 Hz the triangle's single reflection leaves the range -1 to 1 and the wave swings
// ever wider; its samples are clamped to the 16-bit limits. Values worked out by hand from the
// synthesis steps (one tick: 2423 frames made, the last rise at 2422).
TEST_F(TonesTest, HighFrequenciesAreClampedSampleForSample) {
    struct Case {
        double frequency;
        std::vector<std::int16_t> before_clamping;
    };
    const Case cases[] = {{25000, {0, -8767, 17535, -26302}}, {32767, {0, -31851}}};
    for (const Case& c : cases) {
        ToneSamples tone = synthesize_tone(c.frequency, 1 / 18.2);
        ASSERT_EQ(tone.frames, 2422) << c.frequency;
        std::vector<std::int16_t> want = c.before_clamping;
        while (want.size() < 2422) want.push_back(want.size() % 2 == 0 ? 32767 : -32768);
        for (int i = 0; i < tone.frames; ++i) {
            ASSERT_EQ(tone.samples[std::size_t(i) * 2], want[std::size_t(i)])
                << c.frequency << " Hz, frame " << i;
            ASSERT_EQ(tone.samples[std::size_t(i) * 2 + 1], want[std::size_t(i)])
                << c.frequency << " Hz, frame " << i;
        }
    }
}

TEST_F(TonesTest, ArgumentLimits) {
    struct Case {
        double frequency, ticks;
        std::uint32_t error;
    };
    const Case cases[] = {{36, 1, 5},  {37, 1, 0},   {0, 1, 0},       {32767, 1, 0}, {32768, 1, 5},
                          {600, 0, 0}, {600, -1, 5}, {600, 65536, 5}, {-1, 1, 5}};
    for (const Case& c : cases) {
        play_tone(c.frequency, c.ticks);
        EXPECT_EQ(take_error(), c.error) << c.frequency << " Hz, " << c.ticks << " ticks";
    }
}

TEST_F(TonesTest, DurationZeroQueuesNothing) {
    play_tone(600, 0);
    EXPECT_FALSE(tone_stream_view().made);
}

TEST_F(TonesTest, FirstToneIsPaddedToAWholeBlock) {
    play_tone(600, 1);
    ASSERT_TRUE(tone_stream_view().made);
    EXPECT_EQ(blocks_waiting(), 1); // 1743 silent frames and 2353 tone frames: exactly one block
    EXPECT_EQ(partial_bytes(), 0);
    EXPECT_FALSE(tone_stream_view().restart_pad);
    audio_service(); // the block as the output is given it
    ASSERT_EQ(fake_audio.queued.size(), 1u);
    const std::int16_t* block = fake_audio.queued[0].data();
    for (int i = 0; i < 1743 * 2; ++i) ASSERT_EQ(block[i], 0);
    const std::int16_t* tone = block + 1743 * 2;
    // Worked by hand: 600 Hz steps 4 * 600 / 44100 of the full swing a frame; a sample is
    // trunc(value * 32767), stored one step closer to zero (trunc(s * 32767 / 32768)). It rises
    // to frame 18, reflects off 1 at frame 19, falls through 0 by frame 37, reflects off -1 at 56.
    const std::pair<int, int> worked[] = {{0, 0},     {1, 1782},    {2, 3565},    {18, 32097}, {19, 31651},
                                          {37, -444}, {55, -32543}, {56, -31205}, {74, 890}};
    for (auto [frame, value] : worked) {
        EXPECT_EQ(tone[frame * 2], value) << "frame " << frame;
        EXPECT_EQ(tone[frame * 2 + 1], value) << "frame " << frame << ", right";
    }
    // Every frame within three steps of the triangle's closed form, both channels alike.
    const double step = 4.0 * 600 / 44100;
    for (int i = 0; i < 2353; ++i) {
        double x = std::fmod(i * step + 1, 4.0) - 1; // from -1, rising to 1 at 2, falling to -1 at 4
        double triangle = x < 1 ? x : 2 - x;
        ASSERT_NEAR(tone[i * 2], triangle * 32767, 3.0) << "frame " << i;
        ASSERT_EQ(tone[i * 2], tone[i * 2 + 1]) << "frame " << i;
    }
}

// The housekeeping runs the sound only while something waits: a block in the ring, or a part of
// one still filling; once all is handed over, nothing waits.
TEST_F(TonesTest, TonesWaitOnlyWhileSomethingIsLeftToHandOver) {
    EXPECT_FALSE(tones_waiting()) << "no tone yet";
    play_tone(600, 1); // exactly one block, no part left over
    EXPECT_TRUE(tones_waiting());
    audio_service();
    EXPECT_FALSE(tones_waiting()) << "the one block handed over";
    play_tone(600, 2); // a block and a part
    EXPECT_TRUE(tones_waiting());
    audio_service();
    EXPECT_TRUE(tones_waiting()) << "the part still waits for its quiet";
    virtual_clock.now += 21;
    audio_service();
    EXPECT_FALSE(tones_waiting()) << "all handed over";
}

TEST_F(TonesTest, EqualScoresSignalTimeline) {
    play_tone(600, 2);
    EXPECT_EQ(blocks_waiting(), 1);
    EXPECT_EQ(partial_bytes(), 682 * 4);
    play_tone(0, 1);
    play_tone(600, 2);
    EXPECT_EQ(blocks_waiting(), 2);
    EXPECT_EQ(partial_bytes(), 3787 * 4);

    audio_service(); // hands both blocks over; the tail waits for 20 ms of quiet
    EXPECT_EQ(blocks_waiting(), 0);
    EXPECT_EQ(fake_audio.queued.size(), 2u);
    EXPECT_FALSE(fake_audio.idle);
    EXPECT_EQ(partial_bytes(), 3787 * 4);

    virtual_clock.now += 20;
    audio_service();
    EXPECT_EQ(partial_bytes(), 3787 * 4);
    virtual_clock.now += 1;
    audio_service(); // flushed with 309 silent frames and handed over in the same pass
    EXPECT_EQ(partial_bytes(), 0);
    ASSERT_EQ(fake_audio.queued.size(), 3u);
    for (const auto& block : fake_audio.queued) EXPECT_EQ(block.size(), std::size_t(block_frames) * 2);
    // The flushed tail: the last tone's samples, then silence to the block's end.
    EXPECT_EQ(fake_audio.queued[2][std::size_t(block_frames - 1) * 2], 0);
    EXPECT_TRUE(tone_stream_view().restart_pad);
    EXPECT_NEAR(tone_stream_view().queued_seconds, 3 * 4096 / 44100.0, 1e-12);

    // All handed over but still playing: the housekeeping keeps asking, and the output is not let
    // sleep under its last block (a paused device would hold the tone's end back to the next tone).
    fake_audio.done = 2;
    EXPECT_TRUE(audio_service());
    EXPECT_FALSE(fake_audio.idle);

    // Played through: the output is let sleep, and nothing is asked of it after.
    fake_audio.done = 3;
    fake_audio.playing = false;
    EXPECT_FALSE(audio_service());
    EXPECT_TRUE(fake_audio.idle);
}

TEST_F(TonesTest, AtMostFourBuffersQueuedTheRestWaitsInTheRing) {
    for (int i = 0; i < 5; ++i) play_tone(600, 2); // 1 + 4 * 4778 / 4096 blocks
    int completed = blocks_waiting();
    EXPECT_EQ(completed, 5);
    audio_service();
    EXPECT_EQ(fake_audio.queued.size(), 4u);
    EXPECT_EQ(blocks_waiting(), 1);
    EXPECT_NEAR(tone_stream_view().queued_seconds, 5 * 4096 / 44100.0, 1e-12);
    // One block played: the fifth follows it.
    fake_audio.done = 1;
    audio_service();
    EXPECT_EQ(fake_audio.queued.size(), 5u);
    EXPECT_EQ(blocks_waiting(), 0);
    EXPECT_NEAR(tone_stream_view().queued_seconds, 4 * 4096 / 44100.0, 1e-12);
}

// Keys at full speed at the manual pace: every deal's tones arrive faster than they play. What
// waits stays within a few seconds of sound, the newest blocks beyond it dropped.
TEST_F(TonesTest, AStormOfDealsKeepsTheQueuedSoundWithinItsBound) {
    for (int deal = 0; deal < 2000; ++deal) {
        play_tone(200, 2);
        play_tone(600, 1);
        play_tone(600, 2);
        audio_service();
        if (deal % 10 == 0) ++fake_audio.done; // the output plays far slower than deals come
    }
    EXPECT_EQ(blocks_waiting(), ring_capacity - 1);
    double bound = (ring_capacity - 1 + audio_queue_depth) * double(block_frames) / sample_rate;
    EXPECT_LE(tone_stream_view().queued_seconds, bound);
    EXPECT_LE(bound, 3.5);
    // What the output is given goes on in order: once it catches up, the ring drains.
    for (int i = 0; i < 100 && blocks_waiting() > 0; ++i) {
        ++fake_audio.done;
        audio_service();
    }
    EXPECT_EQ(blocks_waiting(), 0);
}

TEST_F(TonesTest, LongToneWaitsUntilAQuarterSecondBeforeItsEnd) {
    play_tone(200, 100);
    EXPECT_GE(virtual_clock.slept_ms, 4965);
    EXPECT_LE(virtual_clock.slept_ms, 4966);
}

// With sound already queued, a long tone holds the program until shortly before the queue and the
// tone both end: 95 % of each, less a quarter second each (a queue of a quarter second or less adds
// nothing). Held longer, the queue would run dry before the next tone is appended: a gap heard.
TEST_F(TonesTest, ALongToneAfterQueuedSoundHoldsUntilShortlyBeforeBothEnd) {
    struct Case {
        int blocks, played; // whole blocks queued (4096 frames, about 93 ms each), of them played
        std::int64_t held_ms;
    };
    // The tone alone holds 4965 ms; 10 blocks are 928 ms queued: 881 - 250 = 631 ms more.
    for (Case c : {Case{0, 0, 4965}, Case{2, 0, 4965}, Case{3, 0, 4965 + 14}, Case{10, 0, 4965 + 631},
                   Case{24, 0, 4965 + 1867}, Case{10, 3, 4965 + 367}}) {
        reset_tones();
        fake_audio = FakeAudio();
        audio_open();
        if (c.blocks > 0) {
            ToneSamples queued;
            queued.frames = c.blocks * block_frames;
            queued.samples.assign(std::size_t(queued.frames) * 2, 1000);
            queue_tone_samples(queued);
        }
        if (c.played > 0) {
            audio_service(); // the output is given four blocks and plays some of them
            fake_audio.done = std::uint64_t(c.played);
            audio_service();
        }
        ASSERT_NEAR(tone_stream_view().queued_seconds, (c.blocks - c.played) * 4096 / 44100.0, 1e-9);
        std::int64_t slept = virtual_clock.slept_ms;
        play_tone(200, 100);
        EXPECT_EQ(virtual_clock.slept_ms - slept, c.held_ms)
            << c.blocks << " blocks, " << c.played << " played";
    }
}

// An output that may fall back to silence is still the one used when it opens.
TEST_F(TonesTest, AnOutputThatOpensIsUsedThoughItMayPlaySilent) {
    static SoundOutput may_be_silent = fake_sound;
    may_be_silent.open = [] { return AudioStatus::ready; };
    may_be_silent.silent_without_device = true;
    reset_tones();
    the_sound = &may_be_silent;
    audio_open();
    play_tone(600, 1);
    audio_service();
    EXPECT_EQ(fake_audio.queued.size(), 1u) << "the block went to the silent output";
}

// Closing closes only what is open: nothing before the output opened, nothing twice, and an output
// with nothing to close is left alone.
TEST_F(TonesTest, ClosingClosesOnlyAnOpenOutput) {
    audio_close(); // the fake output has no close of its own
    EXPECT_FALSE(audio_is_open());
    audio_close();
    reset_tones();
    audio_close(); // no output chosen yet
    EXPECT_FALSE(audio_is_open());
}

// The end comes into a delay at once: a table's update still open goes on to its close, and the
// program parks at once otherwise, never after the rest of the delay.
TEST_F(TonesTest, TheEndCutsADelayShort) {
    note_file_opened();
    host_state.stop_requested.store(1);
    delay_seconds(5);
    EXPECT_LT(virtual_clock.now.load() - 10000, 5000) << "the delay waited its whole length";
    host_state.stop_requested.store(0);
    note_file_closed();
}

TEST_F(TonesTest, ShortTonesNeverWait) {
    for (int i = 0; i < 10; ++i) play_tone(200, 2);
    EXPECT_EQ(virtual_clock.slept_ms, 0);
}

TEST_F(TonesTest, DelayArguments) {
    delay_seconds(-0.001);
    EXPECT_EQ(take_error(), 5u);
    delay_seconds(2147483.648);
    EXPECT_EQ(take_error(), 5u);
    delay_seconds(0.5);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(virtual_clock.slept_ms, 500);
}

TEST_F(TonesTest, PendingErrorSilencesPlayTone) {
    host_state.pending_error = 53;
    play_tone(600, 2);
    EXPECT_FALSE(tone_stream_view().made);
    EXPECT_EQ(host_state.pending_error.load(), 53u);
}

// Every block the output was given, the tail flushed: what a listener hears, block by block.
std::vector<std::int16_t> heard_blocks() {
    for (int i = 0; i < 200; ++i) {
        virtual_clock.now += 21;
        fake_audio.done = fake_audio.queued.size();
        audio_service();
    }
    std::vector<std::int16_t> all;
    for (const auto& block : fake_audio.queued) all.insert(all.end(), block.begin(), block.end());
    return all;
}

// A tone whose making takes longer than the flush's 20 ms of quiet (a long tone is made as it is
// appended; a program thread held up does the same), the housekeeping passing in the middle of it
// and right after it: the next tone still runs on in the same block, as if all were made at once.
// Flushed in the middle or at its end, the tail is padded with silence there: a gap heard.
TEST_F(TonesTest, ATailWaitsForQuietAfterAToneWhoseMakingTakesLong) {
    const ToneSamples second = synthesize_tone(600, 1 / 18.2);
    const std::int32_t half = second.frames / 2;
    auto play = [&](bool slowly) {
        play_tone(600, 2); // a block and a part: the part waits for 20 ms of quiet
        audio_service();   // the block handed over
        tone_append_begin(second.frames);
        tone_append_stereo(second.samples.data(), half);
        if (slowly) {
            virtual_clock.now += 30; // the rest of the tone is made 30 ms later
            audio_service();         // the housekeeping, while the tone is appended
        }
        tone_append_stereo(second.samples.data() + std::size_t(half) * 2, second.frames - half);
        tone_append_end();
        if (slowly) audio_service(); // at once after it
        play_tone(200, 1);
        return heard_blocks();
    };
    const std::vector<std::int16_t> at_once = play(false);
    ASSERT_EQ(at_once.size(), std::size_t(3 * block_frames) * 2); // three tones, one tail
    reset_tones();
    fake_audio = FakeAudio();
    audio_open();
    const std::vector<std::int16_t> slowly = play(true);
    ASSERT_EQ(slowly.size(), at_once.size()) << "samples heard";
    auto differ = std::mismatch(slowly.begin(), slowly.end(), at_once.begin()).first;
    EXPECT_TRUE(differ == slowly.end())
        << "what is heard differs from frame " << (differ - slowly.begin()) / 2;
}

// play_tone makes a short tone in a buffer it keeps and a long one (over 65536 frames) as it appends
// it; either way they must be the very samples the whole tone made at once gives, clamping above
// 11025 Hz included.
TEST_F(TonesTest, StreamedTonesAreTheSamplesOfTheWholeTone) {
    struct Case {
        double frequency, ticks;
    };
    for (Case c : {Case{600, 1}, Case{200, 2}, Case{0, 1}, Case{20000, 3}, Case{37, 4}, Case{200, 30},
                   Case{20000, 30}, Case{0, 30}}) {
        play_tone(c.frequency, c.ticks);
        std::vector<std::int16_t> streamed = heard_blocks();
        reset_tones();
        fake_audio = FakeAudio();
        audio_open();
        queue_tone_samples(synthesize_tone(c.frequency, c.ticks / 18.2));
        std::vector<std::int16_t> whole = heard_blocks();
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(streamed, whole) << c.frequency << " Hz, " << c.ticks << " ticks";
        reset_tones();
        fake_audio = FakeAudio();
        audio_open();
    }
}

// The longest tone the argument allows is an hour: made whole it would take 635 MB. Made as it is
// appended, the memory it takes is the ring's few blocks, and it still holds the program for its
// length less the quarter second.
TEST_F(TonesTest, TheLongestToneTakesNoMoreMemoryThanTheRing) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    play_tone(200, 65535);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    long grown_kb = after.ru_maxrss - before.ru_maxrss;
    EXPECT_LT(grown_kb, 64 * 1024) << "the peak grew by " << grown_kb << " KB";
    EXPECT_EQ(blocks_waiting(), ring_capacity - 1);
    EXPECT_GT(virtual_clock.slept_ms, std::int64_t(65535 / 18.2 * 0.95 * 1000) - 1000);
}

} // namespace
