// The real host with a small scripted routine on the program thread instead of the game, so that
// tests can reach the host's paths (error boxes, Pause) directly. Test tool only.
#include "core/console/keyboard.h"
#include "core/console/line_input.h"
#include "core/console/pause.h"
#include "core/console/text_screen.h"
#include "core/game/game_state.h"
#include "core/host/command_line.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/program_thread.h"
#include "core/seam/sound.h"
#include "platform/front_ends.h"

// After our headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

static void heartbeat_routine() {
    // Counts steps on row 2; the Pause key holds it at the next checkpoint.
    print_text("heartbeat", true);
    for (unsigned step = 0;; ++step) {
        visible_screen.cursor_row = 2;
        visible_screen.cursor_column = 1;
        print_text("step " + std::to_string(step % 1000000), false);
        host_state.event_pending.store(1); // a checkpoint after every statement, as the game calls it
        after_statement(1);
        if (step % 5 == 0) {
            std::string key = read_key();
            visible_screen.cursor_row = 3;
            visible_screen.cursor_column = 1;
            if (!key.empty())
                print_text("key " + std::to_string(int(std::uint8_t(key.back()))) + "   ", false);
        }
        sleep_ms(20);
    }
}

static void error_routine() {
    print_text("press a key for error 53", true);
    sleep_or_key(0);
    raise_error(53);
    after_statement(84);
    print_text("continued after the report", true);
    for (;;) sleep_or_key(0);
}

static void touch(const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); }

// One won game's entry recorded as the won-game ending records it, the player's score from
// NUMBERS_PROBE_SCORE and the CPU's 100. Marks its steps in files named NUMBERS_PROBE_MARK plus
// ".opening", ".read" and ".done"; with NUMBERS_PROBE_HOLD it waits for that file between reading
// the table and writing its entry. Then it ends in order.
static void record_held_routine() {
    std::string mark = std::getenv("NUMBERS_PROBE_MARK");
    const char* hold = std::getenv("NUMBERS_PROBE_HOLD");
    GameState g;
    g.player_score = float(std::atof(std::getenv("NUMBERS_PROBE_SCORE")));
    g.cpu_score = 100;
    g.new_difference = g.player_score - g.cpu_score;
    print_text("recording", true);
    touch(mark + ".opening");
    open_high_score_file(400);
    read_differences(g, 403);
    touch(mark + ".read");
    while (hold && !std::ifstream(hold)) sleep_ms(10);
    record_high_score(g);
    close_high_score_file(525);
    touch(mark + ".done");
    host_state.end_requested.store(1);
    wake(housekeeping_wakeup);
    park_program_thread();
}

// A critical error after a key: its box, then the end with its status.
static void critical_routine() {
    print_text("press a key for a critical error", true);
    sleep_or_key(0);
    raise_error(11);
}

static void input_routine() {
    print_text("type a line", true);
    print_text("? ", false);
    std::string line;
    for (;;) {
        read_line({&line}, true);
        if (host_state.stop_requested.load()) park_program_thread();
        print_text("you typed: " + line, true);
        print_text("? ", false);
    }
}

// Records won games in the high-score file over and over, as fast as it can: a test kills the
// process in the middle of an update.
static void high_score_updates_routine() {
    GameState g;
    print_text("updating", true);
    for (int game = 0;; ++game) {
        g.player_score = float(150 + game % 40);
        g.cpu_score = float(100 + game % 70);
        g.new_difference = g.player_score - g.cpu_score;
        open_high_score_file(400);
        read_differences(g, 403);
        record_high_score(g);
        close_high_score_file(525);
    }
}

// Shows on row 1 which lock keys the program holds as on, looking every 20 ms.
static void lock_keys_routine() {
    for (;;) {
        bool caps = key_is_held(key_caps_lock_on), num = key_is_held(key_num_lock_on);
        visible_screen.cursor_row = 1;
        visible_screen.cursor_column = 1;
        print_text(std::string("caps lock ") + (caps ? "on " : "off") + ", num lock " + (num ? "on " : "off"),
                   false);
        sleep_ms(20);
    }
}

// Reads the table and shows it, as the end of a lost game does.
static void show_table_routine() {
    GameState g;
    open_high_score_file(84);
    read_differences(g, 85);
    read_result_scores(g, 95);
    show_high_scores(g, true, 115);
    close_high_score_file(128);
    for (;;) sleep_or_key(0);
}

// Makes a request Xlib will fail (destroying a window that does not exist) and goes on.
static void x_error_routine() {
    print_text("making a bad X request", true);
    if (Display* display = XOpenDisplay(nullptr)) {
        XDestroyWindow(display, 0x3FFFFFF);
        XSync(display, False);
        XCloseDisplay(display);
    }
    print_text("went on after the X error", true);
    for (;;) sleep_or_key(0);
}

static void probe_routine() {
    const char* scenario = std::getenv("NUMBERS_PROBE");
    std::string name = scenario ? scenario : "input";
    if (name == "heartbeat") heartbeat_routine();
    if (name == "error") error_routine();
    if (name == "critical") critical_routine();
    if (name == "record_held") record_held_routine();
    if (name == "high_score_updates") high_score_updates_routine();
    if (name == "show_table") show_table_routine();
    if (name == "lock_keys") lock_keys_routine();
    if (name == "x_error") x_error_routine();
    input_routine();
}

int main(int argc, char** argv) {
    // As the game: a front end's option (--terminal) chooses it.
    CommandLine line = read_command_line(argc, argv, front_ends, front_end_count);
    const FrontEndEntry& chosen = *front_ends[line.front_end];
    the_system = chosen.system;
    the_front_end = chosen.front_end;
    the_sound = chosen.sound;
    drop_front_end_option(argc, argv, chosen);
    return host_main(argc, argv, probe_routine);
}
