// Figures of the running program under the X server, beside a blinking terminal as the yardstick:
// launch to first frame; processor time and wake-ups of the program and of its X server while it
// waits (at the pace question and at a manual-pace turn) and while it plays at the automatic pace;
// the time from a key press to the changed frame on screen; and from a close request, or the loss
// of the X server, to the end.
// `xterm -bc` runs focused on an X server of its own over the same seconds, so each X server's
// cost can be told apart.
#include "x11_driver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Running time and context switches summed over every thread of a process.
struct Usage {
    double cpu_ns = 0;
    long switches = 0;
};

static Usage usage_of(pid_t pid) {
    Usage u;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return u;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string task = tasks + "/" + entry->d_name;
        std::ifstream sched(task + "/schedstat");
        double ns = 0;
        if (sched >> ns) u.cpu_ns += ns;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                u.switches += std::stol(line.substr(line.find(':') + 1));
    }
    closedir(dir);
    return u;
}

// The X server behind a display name such as ":99", from its lock file.
static pid_t server_of(const std::string& display) {
    std::string number = display.substr(display.find(':') + 1);
    number = number.substr(0, number.find('.'));
    std::ifstream lock("/tmp/.X" + number + "-lock");
    long pid = 0;
    lock >> pid;
    return pid_t(pid);
}

struct Measured {
    const char* name;
    pid_t pid;
    Usage before, after;
};

// Samples every process over the same seconds and prints CPU and wake-ups a second for each.
static void measure_side_by_side(const char* where, std::vector<Measured> who, int seconds) {
    for (Measured& m : who) m.before = usage_of(m.pid);
    Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double elapsed = ms_since(start);
    for (Measured& m : who) m.after = usage_of(m.pid);
    std::printf("%s, %.0f s:\n", where, elapsed / 1000);
    std::vector<double> cpu, wakes;
    for (const Measured& m : who) {
        cpu.push_back(std::max(0.0, 100.0 * (m.after.cpu_ns - m.before.cpu_ns) / 1e6 / elapsed));
        wakes.push_back(double(m.after.switches - m.before.switches) * 1000.0 / elapsed);
        std::printf("  %-22s %6.2f %% of one core  %7.1f wake-ups/s\n", m.name, cpu.back(), wakes.back());
    }
    if (who.size() == 4 && cpu[2] > 0 && wakes[2] > 0)
        std::printf("  numbers / xterm:       %6.1f x CPU        %7.1f x wake-ups\n", cpu[0] / cpu[2],
                    wakes[0] / wakes[2]);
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

static const std::string prompt = "numbers--(a)automatic (m)manual?";

static Window start_and_find(RunningProgram& p, const std::string& program) {
    Clock::time_point launch = Clock::now();
    p = start_program(program, "/", {"ALSOFT_DRIVERS=null"});
    Window w = find_window("Untitled", 5000);
    if (!w) return 0;
    move_and_focus(w);
    while (!screen_has(w, prompt) && ms_since(launch) < 5000) {
    }
    std::printf("launch to first frame: %.0f ms (start-up waits for the next whole second)\n",
                ms_since(launch));
    return w;
}

static void close_program(RunningProgram& p, Window w) {
    Clock::time_point closed = Clock::now();
    send_close_request(w);
    if (!wait_for_exit(p, 10000)) {
        std::fprintf(stderr, "the close request did not end it\n");
        kill_program(p);
        return;
    }
    std::printf("close request to the end of the process: %.0f ms (goal: within a second)\n",
                ms_since(closed));
}

// The time from the X server's end to the end of the process, at the pace question, over a few
// rounds: each on an X server of its own, so the suite's server stays.
static void measure_display_loss(const std::string& program) {
    std::vector<double> took;
    for (int round = 0; round < 5; ++round) {
        PrivateXServer server = start_private_x_server();
        if (server.name.empty() || !use_display(server.name)) {
            std::fprintf(stderr, "no X server for the display-loss rounds\n");
            stop_private_x_server(server);
            return;
        }
        RunningProgram p = start_program(program, "/", {"ALSOFT_DRIVERS=null", "DISPLAY=" + server.name});
        Window w = find_window("Untitled", 5000);
        Clock::time_point started = Clock::now();
        while (w && !screen_has(w, prompt) && ms_since(started) < 5000) {
        }
        leave_display();
        Clock::time_point lost = Clock::now();
        stop_private_x_server(server);
        if (!wait_for_exit(p, 10000)) {
            std::fprintf(stderr, "the program outlived its display by 10 s\n");
            kill_program(p);
            return;
        }
        took.push_back(ms_since(lost));
    }
    std::sort(took.begin(), took.end());
    std::printf("X server ended to the end of the process: median %.0f ms, worst %.0f ms (%zu rounds; "
                "goal: within 2 s)\n",
                took[took.size() / 2], took.back(), took.size());
}

// Private memory (USS: private clean and dirty), its share of the shared (PSS) and the threads of
// a process, from /proc.
void print_memory(const char* name, pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long pss = 0, uss = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        long kb = 0;
        if (!(fields >> key >> kb)) continue; // the first line names the range
        if (key == "Pss:") pss = kb;
        if (key == "Private_Clean:" || key == "Private_Dirty:") uss += kb;
    }
    int threads = 0;
    std::error_code error;
    for ([[maybe_unused]] const auto& t :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        ++threads;
    std::printf("  %-22s USS %5.1f MB  PSS %5.1f MB  %2d threads\n", name, double(uss) / 1024.0,
                double(pss) / 1024.0, threads);
}

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : NUMBERS_PATH;
    int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const char* display = std::getenv("DISPLAY");
    if (!display) return std::fprintf(stderr, "no DISPLAY\n"), 1;
    pid_t our_server = server_of(display);

    // The yardstick: a focused xterm with a blinking cursor on an X server of its own.
    PrivateXServer other = start_private_x_server();
    if (other.name.empty()) return std::fprintf(stderr, "no second X server\n"), 1;
    pid_t xterm = fork();
    if (xterm == 0) {
        setenv("DISPLAY", other.name.c_str(), 1);
        execlp("xterm", "xterm", "-bc", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!use_display(other.name)) return std::fprintf(stderr, "cannot reach %s\n", other.name.c_str()), 1;
    Window term = find_window("xterm", 10000);
    if (term) move_and_focus(term);
    leave_display();
    if (!term) std::fprintf(stderr, "xterm did not appear: is it installed?\n");

    RunningProgram p;
    Window w = start_and_find(p, program);
    if (!w) return std::fprintf(stderr, "no window\n"), 1;
    auto everyone = [&] {
        std::vector<Measured> who{{"numbers", p.pid, {}, {}}, {"its X server", our_server, {}, {}}};
        if (term) {
            who.push_back({"xterm -bc", xterm, {}, {}});
            who.push_back({"its X server", other.pid, {}, {}});
        }
        return who;
    };
    measure_side_by_side("waiting at the pace question (cursor blinking)", everyone(), seconds);
    std::printf("memory at the pace question:\n");
    print_memory("numbers", p.pid);
    if (term) print_memory("xterm -bc", xterm);

    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i) {
        Clock::time_point pressed = Clock::now();
        tap_key(i % 2 ? "BackSpace" : "x", {}, 0); // no settling pause: the clock is running
        const std::string want = i % 2 ? prompt : prompt + " x";
        while (!first_row_is(w, want) && ms_since(pressed) < 2000) {
        }
        latencies.push_back(ms_since(pressed));
        std::this_thread::sleep_for(std::chrono::milliseconds(37 + 13 * (i % 5))); // spread over the blink
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("key press to changed frame on screen: median %.1f ms, worst %.1f ms (%zu presses)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());

    // The other wait for a key: the pause at the end of a turn at the manual pace.
    type_string("m\r");
    Clock::time_point typed = Clock::now();
    while (!screen_has(w, "press any key to continue") && ms_since(typed) < 20000) {
    }
    measure_side_by_side("waiting for a key at a manual-pace turn", everyone(), seconds);
    close_program(p, w);

    // Play at the automatic pace: tones, pauses and screens all the time.
    w = start_and_find(p, program);
    if (!w) return std::fprintf(stderr, "no window\n"), 1;
    type_string("a\r");
    measure_side_by_side("playing at the automatic pace",
                         {{"numbers", p.pid, {}, {}}, {"its X server", our_server, {}, {}}}, seconds);
    close_program(p, w);

    measure_display_loss(program);

    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    stop_private_x_server(other);
    return 0;
}
