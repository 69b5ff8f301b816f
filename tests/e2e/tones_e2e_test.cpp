// The opening tones of the first deal, recorded from the real program through OpenAL Soft's
// wave writer and compared sample for sample with the tones worked out from the wave's closed form.
#include "x11_driver.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Recording {
    int channels = 0, rate = 0, bits = 0;
    std::vector<float> left;
};

Recording read_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Recording r;
    // A recording device is never paused: paused, OpenAL Soft's writer writes its next samples
    // over its file's start, and what is left is no wave file.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return r;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (id == "fmt ") {
            std::uint16_t channels, bits;
            std::uint32_t rate;
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            std::memcpy(&rate, bytes.data() + at + 12, 4);
            std::memcpy(&bits, bytes.data() + at + 22, 2);
            r.channels = channels;
            r.rate = int(rate);
            r.bits = bits;
        } else if (id == "data") {
            std::size_t frames =
                std::min<std::size_t>(size, bytes.size() - at - 8) / std::size_t(4 * r.channels);
            for (std::size_t i = 0; i < frames; ++i) {
                float v;
                std::memcpy(&v, bytes.data() + at + 8 + i * std::size_t(4 * r.channels), 4);
                r.left.push_back(v);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return r;
}

// A 600 Hz triangle of so many frames as the recording shows it, from the closed form of the wave
// (full swing 32767, stored one step closer to zero).
void append_tone(std::vector<float>& out, int frames) {
    const double step = 4.0 * 600 / 44100;
    for (int i = 0; i < frames; ++i) {
        double x = std::fmod(i * step + 1, 4.0) - 1;
        out.push_back(float((x < 1 ? x : 2 - x) * 32767 / 32768));
    }
}

// 600 Hz for 2 ticks, a rest of 1 tick, 600 Hz for 2 ticks, and the silence that fills the third
// block: 4778 + 2423 + 4778 + 309 frames, three whole blocks of 4096. A tone ends at its last
// rising zero crossing within its ticks (2 ticks are 4846 frames), so it never ends in a click.
std::vector<float> equal_scores_signal() {
    std::vector<float> expected;
    append_tone(expected, 4778);
    expected.resize(expected.size() + 2423, 0.0f);
    append_tone(expected, 4778);
    expected.resize(3 * 4096, 0.0f);
    return expected;
}

// The recording holds a sample of the signal: silence exactly, a tone within three steps (the
// truncations and the sum of steps drift from the closed form by up to that).
bool holds(float recorded, float expected) {
    if (expected == 0.0f) return recorded == 0.0f;
    return std::fabs(double(recorded) - double(expected)) <= 3.0 / 32768;
}

std::size_t first_sound(const Recording& r) {
    std::size_t first = 0;
    while (first < r.left.size() && r.left[first] == 0.0f) ++first;
    return first;
}

// Records the first deal's tones of a manual game; empty when the program misbehaved.
Recording record_first_deal(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path wav = dir / "out.wav";
    std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << wav.string() << "\n";
    // The driver is named here too: it overrides a silent driver set for the other tests.
    RunningProgram program = start_program(
        NUMBERS_PATH, "/", {"ALSOFT_CONF=" + (dir / "alsoft.conf").string(), "ALSOFT_DRIVERS=wave"});
    Window window = find_window("Untitled", patience_ms);
    EXPECT_NE(window, 0u);
    if (!window) {
        kill_program(program);
        return {};
    }
    move_and_focus(window);
    EXPECT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", patience_ms));
    type_string("m\r");
    EXPECT_TRUE(wait_for_line(window, "your turn", patience_ms));
    // The writer mixes in real time: wait until it has written the signal's last sound (the file's
    // length does not tell: a slow start-up writes more silence before it).
    std::vector<float> expected = equal_scores_signal();
    std::size_t want = expected.size();
    while (want > 0 && expected[want - 1] == 0.0f) --want;
    EXPECT_TRUE(wait_until(
        [&] {
            Recording partial = read_wav(wav);
            std::size_t first = first_sound(partial);
            std::size_t sounding = partial.left.size(); // up to the last sound written so far
            while (sounding > first && partial.left[sounding - 1] == 0.0f) --sounding;
            return first < partial.left.size() && sounding >= first - 1 + want;
        },
        patience_ms))
        << "the recording never held the whole signal";
    send_close_request(window);
    EXPECT_TRUE(wait_for_exit(program, patience_ms));
    EXPECT_EQ(program.exit_status, 0);
    expect_no_sanitizer_report(program);
    kill_program(program);
    return read_wav(wav);
}

// Where the recording first differs from the signal ("" when it holds it exactly, then silence).
std::string difference(const Recording& r, const std::vector<float>& expected, std::size_t& at) {
    std::size_t first = first_sound(r);
    if (first >= r.left.size()) return "nothing was heard";
    std::size_t start = first - 1; // every tone starts at the sample value 0
    for (at = 0; at < expected.size(); ++at) {
        if (start + at >= r.left.size()) {
            // The program may close before the writer has mixed the silence that ends the last
            // block; silence is what it then plays.
            for (; at < expected.size(); ++at)
                if (expected[at] != 0.0f) return "the recording ends early";
            return "";
        }
        if (!holds(r.left[start + at], expected[at])) return "a sample differs";
    }
    for (std::size_t i = start + expected.size(); i < r.left.size(); ++i)
        if (r.left[i] != 0.0f) return "sound after the signal at frame " + std::to_string(i - start);
    return "";
}

// The signal must come out whole. A machine too busy to run the feeding thread for the length of
// two blocks (186 ms) lets the source run dry, which shows as silence from a block boundary on;
// such a recording is taken again, up to three times. Any other difference fails at once, and a
// program that always leaves a gap fails all three.
TEST(TonesE2E, EqualScoresSignalIsRecordedWithoutGaps) {
    fs::path dir = fs::temp_directory_path() / ("numbers-wave-" + std::to_string(::getpid()));
    const std::vector<float> expected = equal_scores_signal();
    ASSERT_EQ(expected.size(), 3u * 4096);
    bool whole = false;
    Recording r;
    for (int attempt = 0; attempt < 3 && !whole; ++attempt) {
        r = record_first_deal(dir);
        if (::testing::Test::HasFailure()) break;
        ASSERT_EQ(r.rate, 44100);
        ASSERT_EQ(r.bits, 32);
        ASSERT_EQ(r.channels, 2);
        std::size_t at = 0;
        std::string differs = difference(r, expected, at);
        whole = differs.empty();
        if (whole) break;
        bool starved =
            differs == "a sample differs" && at % 4096 == 0 && r.left[first_sound(r) - 1 + at] == 0.0f;
        ASSERT_TRUE(starved) << differs << " at frame " << at << " (attempt " << attempt + 1 << ")";
        std::cerr << "attempt " << attempt + 1 << ": the source ran dry at frame " << at
                  << "; recording again\n";
    }
    ASSERT_TRUE(whole) << "every recording had a gap";

    // The tones themselves: 600 Hz, so a rising zero crossing every 73.5 frames.
    std::size_t start = first_sound(r) - 1;
    int rises = 0;
    for (std::size_t i = 1; i < 4778; ++i)
        if (r.left[start + i] > 0 && r.left[start + i - 1] <= 0) ++rises;
    EXPECT_EQ(rises, 65); // 4778 / 73.5 periods, each starting with a rise
    for (std::size_t i = 4778; i < 4778 + 2423; ++i)
        ASSERT_EQ(r.left[start + i], 0.0f) << "the rest at " << i;
    fs::remove_all(dir);
}

} // namespace
