// The opening tones of the first deal, recorded from the real program through OpenAL Soft's
// wave writer and compared sample for sample with the synthesized tones.
#include "host/tones.h"
#include "x11_driver.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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

// What the stream holds for a tone: its samples, one step closer to zero, as the recording shows them.
void append_expected(std::vector<float>& out, double frequency, double ticks) {
    ToneSamples tone = synthesize_tone(frequency, ticks / 18.2, 1.0);
    for (int i = 0; i < tone.frames; ++i) {
        auto stored = std::int16_t(float(tone.samples[std::size_t(i) * 2]) / 32768.0f * 32767.0f);
        out.push_back(float(stored) / 32768.0f);
    }
}

TEST(TonesE2E, EqualScoresSignalIsRecordedWithoutGaps) {
    fs::path dir = fs::temp_directory_path() / ("numbers-wave-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path wav = dir / "out.wav";
    std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << wav.string() << "\n";

    // The driver is named here too: it overrides a silent driver set for the other tests.
    RunningProgram program = start_program(
        NUMBERS_PATH, "/", {"ALSOFT_CONF=" + (dir / "alsoft.conf").string(), "ALSOFT_DRIVERS=wave"});
    Window window = find_window("Untitled", 5000);
    ASSERT_NE(window, 0u);
    move_and_focus(window);
    ASSERT_TRUE(wait_for_line(window, "numbers--(a)automatic (m)manual?", 3000));
    type_string("m\r");
    ASSERT_TRUE(wait_for_line(window, "your turn", 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the tones last about 0.3 s
    send_close_request(window);
    ASSERT_TRUE(wait_for_exit(program, 3000));
    EXPECT_EQ(program.exit_status, 0);

    Recording r = read_wav(wav);
    ASSERT_EQ(r.rate, 44100);
    ASSERT_EQ(r.bits, 32);
    ASSERT_EQ(r.channels, 2);

    // 600 Hz for 2 ticks, a rest of 1 tick, 600 Hz for 2 ticks, and the silence that fills the
    // third block: 4778 + 2423 + 4778 + 309 frames, three whole blocks.
    std::vector<float> expected;
    append_expected(expected, 600, 2);
    ASSERT_EQ(expected.size(), 4778u);
    append_expected(expected, 0, 1);
    append_expected(expected, 600, 2);
    expected.resize(3 * 4096, 0.0f);

    std::size_t first = 0;
    while (first < r.left.size() && r.left[first] == 0.0f) ++first;
    ASSERT_LT(first, r.left.size()) << "nothing was heard";
    std::size_t start = first - 1; // every tone starts at the sample value 0
    ASSERT_LE(start + expected.size(), r.left.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_FLOAT_EQ(r.left[start + i], expected[i]) << "frame " << i;
    for (std::size_t i = start + expected.size(); i < r.left.size(); ++i)
        ASSERT_EQ(r.left[i], 0.0f) << "sound after the signal at frame " << i - start;

    // The tones themselves: 600 Hz, so a rising zero crossing every 73.5 frames.
    int rises = 0;
    for (std::size_t i = 1; i < 4778; ++i)
        if (r.left[start + i] > 0 && r.left[start + i - 1] <= 0) ++rises;
    EXPECT_EQ(rises, 65); // 4778 / 73.5 periods, each starting with a rise
    for (std::size_t i = 4778; i < 4778 + 2423; ++i)
        ASSERT_EQ(r.left[start + i], 0.0f) << "the rest at " << i;
    fs::remove_all(dir);
}

} // namespace
