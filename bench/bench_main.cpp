// Timings of the hot paths: number text, printing, rendering, tones, line input, game turns and
// the terminal's key decoder.
#include "core/console/frames.h"
#include "core/console/keyboard.h"
#include "core/console/line_input.h"
#include "core/console/number_text.h"
#include "core/console/text_screen.h"
#include "core/console/tones.h"
#include "core/game/game_state.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "platform/keys/key_decoder.h"
#include "test_platform.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <random>

namespace {

// The frame the benchmarks render into, as the port holds the program's.
Frame bench_frame;

// The program's own reset, as the tests and fuzzers use it; time passes on the virtual clock,
// whose sleeps pass at once and may press keys.
void fresh_screen() { reset_text_screens(); }
void use_virtual_clock() {
    use_test_platform();
    reset_process_state();
    install_virtual_clock();
}

void BM_format_single(benchmark::State& state) {
    std::mt19937 random(1);
    std::vector<float> values;
    for (int i = 0; i < 4096; ++i)
        values.push_back(i % 2 ? float(i % 200) : std::bit_cast<float>(std::uint32_t(random()) & 0x7F7FFFFF));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(format_single(values[i++ & 4095]));
}
BENCHMARK(BM_format_single);

void print_turn_screen_lines() {
    print_item("current number in play:");
    print_number(3);
    end_line();
    print_line("your turn");
    print_item("your numbers:");
    for (float v : {2.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f}) print_number(v);
    end_line();
    print_item("CPU numbers:");
    for (float v : {1.0f, 1.0f, 3.0f, 4.0f, 0.0f, 0.0f}) print_number(v);
    end_line();
    print_item("move count:");
    print_number(17);
    end_line();
    print_item("player games won:");
    print_number(2);
    end_line();
}

void BM_print_turn_screen(benchmark::State& state) {
    fresh_screen();
    for (auto _ : state) {
        visible_screen.cursor_row = 1;
        visible_screen.cursor_column = 1;
        print_turn_screen_lines();
    }
}
BENCHMARK(BM_print_turn_screen);

void BM_render_frame_nothing_changed(benchmark::State& state) {
    fresh_screen();
    bench_frame = Frame();
    print_turn_screen_lines();
    render_frame(visible_screen, bench_frame, false);
    for (auto _ : state) benchmark::DoNotOptimize(render_frame(visible_screen, bench_frame, false));
}
BENCHMARK(BM_render_frame_nothing_changed);

void BM_render_frame_turn_screen(benchmark::State& state) {
    fresh_screen();
    bench_frame = Frame();
    render_frame(visible_screen, bench_frame, false);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear_screen();
        print_turn_screen_lines();
        print_item("move count:");
        print_number(float(++turn)); // every frame differs
        end_line();
        print_line("CPU turn");
        print_line("your score:  12");
        print_line("CPU score:  30");
        print_line("press any key to continue");
        state.ResumeTiming();
        render_frame(visible_screen, bench_frame, false);
    }
}
BENCHMARK(BM_render_frame_turn_screen);

void BM_render_frame_full(benchmark::State& state) {
    fresh_screen();
    for (std::size_t i = 0; i < visible_screen.cells.size(); ++i)
        visible_screen.cells[i] = std::uint16_t(0x0700 | (i % 256));
    for (auto _ : state) {
        bench_frame.cells.clear(); // nothing drawn before: everything is drawn
        benchmark::DoNotOptimize(render_frame(visible_screen, bench_frame, false));
    }
}
BENCHMARK(BM_render_frame_full);

void BM_play_tone_two_ticks(benchmark::State& state) {
    use_virtual_clock();
    int tones = 0;
    for (auto _ : state) {
        play_tone(600, 2);
        if (++tones % 1000 == 0) {
            state.PauseTiming();
            reset_tones(); // keep the unserviced ring from growing without bound
            state.ResumeTiming();
        }
    }
    reset_tones();
    remove_virtual_clock();
}
BENCHMARK(BM_play_tone_two_ticks);

void BM_audio_service_idle(benchmark::State& state) {
    play_tone(600, 1);
    for (int i = 0; i < 10; ++i) audio_service();
    for (auto _ : state) audio_service();
    reset_tones();
}
BENCHMARK(BM_audio_service_idle);

// One Backspace on a full 255-character line: the line is redrawn from the start copy.
void BM_read_line_backspace_redraw(benchmark::State& state) {
    fresh_screen();
    use_virtual_clock();
    const int pairs = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_screen();
        reset_keyboard();
        int typed = 0;
        virtual_clock.on_sleep = [&](int) {
            // Fill the line, then alternate Backspace and a letter; end with Enter.
            std::uint32_t key = typed < 255 ? 'x' : typed < 255 + 2 * pairs ? (typed % 2 ? 8u : 'x') : 13u;
            key_down(key);
            key_up(key);
            ++typed;
        };
        std::string text;
        state.ResumeTiming();
        read_line({&text}, true);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * pairs);
    virtual_clock.on_sleep = nullptr;
    remove_virtual_clock();
}
BENCHMARK(BM_read_line_backspace_redraw)->Unit(benchmark::kMillisecond);

void BM_game_turns(benchmark::State& state) {
    use_virtual_clock();
    // every wait ends at once
    virtual_clock.on_sleep = [](int) { key_down(key_left_shift), key_up(key_left_shift); };
    fresh_screen();
    GameState g;
    std::int64_t turns = 0;
    // The game's logic alone: a new deal as start_deal makes it, less its opening tones (their
    // synthesis has a benchmark of its own, BM_play_tone_two_ticks).
    auto deal = [&g] {
        g.player_hand.fill(0);
        g.cpu_hand.fill(0);
        deal_hands(g);
    };
    deal();
    for (auto _ : state) {
        if (play_turn(g) == TurnEnd::new_deal) deal();
        ++turns;
        if (g.player_score >= 140 || g.cpu_score >= 140) g.player_score = g.cpu_score = 0; // no file visits
    }
    state.counters["turns_per_second"] = benchmark::Counter(double(turns), benchmark::Counter::kIsRate);
    virtual_clock.on_sleep = nullptr;
    remove_virtual_clock();
}
BENCHMARK(BM_game_turns);

// 1 MB of hostile parameters in one sequence (Esc [ and then ';', digits, intermediates), read in
// 4 KB pieces as the terminal's loop reads them, each decoded as it arrives.
void BM_decode_hostile_megabyte(benchmark::State& state) {
    const char fillers[] = {';', '9', ' '};
    std::string stream = "\x1b[" + std::string(1 << 20, fillers[state.range(0)]) + "A";
    for (auto _ : state) {
        KeyDecoder decoder;
        std::vector<TerminalKey> keys;
        std::string waiting;
        for (std::size_t from = 0; from < stream.size(); from += 4096) {
            waiting.append(stream, from, 4096);
            waiting.erase(0, decode_keys(decoder, waiting, false, keys));
        }
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_decode_hostile_megabyte)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    use_test_platform();
    audio_open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    audio_close();
}
