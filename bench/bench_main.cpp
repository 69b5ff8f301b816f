// Timings of the hot paths: number text, printing, rendering, tones, line input and game turns.
#include "console/display.h"
#include "console/number_text.h"
#include "console/text_screen.h"
#include "game/game_state.h"
#include "host/host.h"
#include "host/tones.h"
#include "io/clock.h"
#include "io/keyboard.h"
#include "io/line_input.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <random>

namespace {

// Time that the benchmark drives: sleeps pass at once and may press keys.
std::int64_t virtual_now = 0;
std::function<void()> on_sleep;
std::int64_t now_ms() { return virtual_now; }
void virtual_sleep(int ms) {
    if (ms <= 0) return;
    virtual_now += ms;
    if (on_sleep) on_sleep();
}
ClockDriver virtual_clock{now_ms, virtual_sleep};

void fresh_screen() {
    visible_screen = make_text_screen();
    set_output_target(visible_screen);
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
    reset_renderer();
    print_turn_screen_lines();
    render_frame(visible_screen);
    take_slot_for_show();
    for (auto _ : state) benchmark::DoNotOptimize(render_frame(visible_screen));
}
BENCHMARK(BM_render_frame_nothing_changed);

void BM_render_frame_turn_screen(benchmark::State& state) {
    fresh_screen();
    reset_renderer();
    render_frame(visible_screen);
    take_slot_for_show();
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
        render_frame(visible_screen);
        take_slot_for_show();
    }
}
BENCHMARK(BM_render_frame_turn_screen);

void BM_render_frame_full(benchmark::State& state) {
    fresh_screen();
    for (std::size_t i = 0; i < visible_screen.cells.size(); ++i)
        visible_screen.cells[i] = std::uint16_t(0x0700 | (i % 256));
    for (auto _ : state) {
        reset_renderer(); // no previous frame: everything is drawn
        benchmark::DoNotOptimize(render_frame(visible_screen));
    }
}
BENCHMARK(BM_render_frame_full);

void BM_play_tone_two_ticks(benchmark::State& state) {
    clock_driver = &virtual_clock;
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
    clock_driver = nullptr;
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
    clock_driver = &virtual_clock;
    const int pairs = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_screen();
        reset_keyboard();
        int typed = 0;
        on_sleep = [&] {
            // Fill the line, then alternate Backspace and a letter; end with Enter.
            std::uint32_t key = typed < 255 ? 'x' : typed < 255 + 2 * pairs ? (typed % 2 ? 8u : 'x') : 13u;
            key_down(key);
            key_up(key);
            ++typed;
        };
        std::string text;
        state.ResumeTiming();
        read_line({{InputKind::text, &text}}, true);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * pairs);
    on_sleep = nullptr;
    clock_driver = nullptr;
}
BENCHMARK(BM_read_line_backspace_redraw)->Unit(benchmark::kMillisecond);

void BM_game_turns(benchmark::State& state) {
    clock_driver = &virtual_clock;
    tone_probe = [](double, double) {};
    on_sleep = [] { key_down(key_left_shift), key_up(key_left_shift); }; // every wait ends at once
    fresh_screen();
    GameState g;
    std::int64_t turns = 0;
    start_deal(g);
    for (auto _ : state) {
        if (play_turn(g) == TurnEnd::new_deal) start_deal(g);
        ++turns;
        if (g.player_score >= 140 || g.cpu_score >= 140) g.player_score = g.cpu_score = 0; // no file visits
    }
    state.counters["turns_per_second"] = benchmark::Counter(double(turns), benchmark::Counter::kIsRate);
    on_sleep = nullptr;
    tone_probe = nullptr;
    clock_driver = nullptr;
}
BENCHMARK(BM_game_turns);

} // namespace

int main(int argc, char** argv) {
    audio_open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    audio_close();
}
