// Figures of the running program under the X server: launch to first frame, idle CPU while it
// waits for a key, the time from a key press to the changed frame on screen, and from a close
// request to the end of the process.
#include "x11_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

static long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Reads only the first text row: a quick look keeps the measuring itself out of the figure.
static bool first_row_is(Window w, const std::string& line) {
    return decode_text(grab_pixels(w, 640, 16), 640, 0, 0, 80, 1, 0xAAAAAA, true)[0] == line;
}

static bool screen_has(Window w, const std::string& line) {
    for (const std::string& l : read_screen_text(w))
        if (l == line) return true;
    return false;
}

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : NUMBERS_PATH;
    int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string prompt = "numbers--(a)automatic (m)manual?";

    Clock::time_point launch = Clock::now();
    RunningProgram p = start_program(program, "/", {"ALSOFT_DRIVERS=null"});
    Window w = find_window("Untitled", 5000);
    if (!w) return std::fprintf(stderr, "no window\n"), 1;
    move_and_focus(w);
    while (!screen_has(w, prompt) && ms_since(launch) < 5000) {
    }
    std::printf("launch to first frame: %.0f ms (start-up waits for the next whole second)\n",
                ms_since(launch));

    auto idle_cpu = [&](const char* where) {
        long before = cpu_ticks(p.pid);
        Clock::time_point idle_start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        double idle_ms = ms_since(idle_start);
        long ticks = cpu_ticks(p.pid) - before;
        std::printf("idle CPU while %s: %.2f %% of one core over %.0f s\n", where,
                    100.0 * double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK)) / idle_ms, idle_ms / 1000);
    };
    idle_cpu("the pace question waits for a line (cursor blinking)");

    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        Clock::time_point pressed = Clock::now();
        tap_key(i % 2 ? "BackSpace" : "x");
        const std::string want = i % 2 ? prompt : prompt + " x";
        while (!first_row_is(w, want) && ms_since(pressed) < 2000) {
        }
        latencies.push_back(ms_since(pressed));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("key press to changed frame on screen: median %.1f ms, worst %.1f ms (20 presses)\n",
                latencies[latencies.size() / 2], latencies.back());
    // The other wait for a key: the pause at the end of a turn at the manual pace.
    type_string("m\r");
    while (!screen_has(w, "press any key to continue") && ms_since(launch) < 20000) {
    }
    idle_cpu("a turn waits for a key at the manual pace");
    Clock::time_point closed = Clock::now();
    send_close_request(w);
    if (!wait_for_exit(p, 10000)) return std::fprintf(stderr, "the close request did not end it\n"), 1;
    std::printf("close request to the end of the process: %.0f ms (goal: within a second)\n",
                ms_since(closed));
    return 0;
}
