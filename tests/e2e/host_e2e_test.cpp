// The host end to end: the probe program in a real window under the test's X server.
#include "golden_png.h"
#include "reference_frame.h"
#include "x11_driver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const std::string probe = HOST_PROBE_PATH;

struct HostE2E : ::testing::Test {
    RunningProgram program;
    Window window = 0;
    void start(const std::string& scenario, std::vector<std::string> env = {}) {
        env.push_back("NUMBERS_PROBE=" + scenario);
        env.push_back("ALSOFT_DRIVERS=null");
        program = start_program(probe, "/", env);
        window = find_window("Untitled", patience_ms);
        ASSERT_NE(window, 0u) << "no window";
        move_and_focus(window);
    }
    void TearDown() override {
        expect_no_sanitizer_report(program);
        kill_program(program);
    }
    int exit_within(int ms) { return wait_for_exit(program, ms) ? program.exit_status : -1; }
};

TEST_F(HostE2E, WindowShowsPrintedTextInTheVgaFont) {
    start("input");
    // The prompt is printed after the line above it: wait for both before comparing every pixel.
    ASSERT_FALSE(wait_for_screen(
                     window,
                     [](const std::vector<std::string>& s) { return s[0] == "type a line" && s[1] == "?"; },
                     patience_ms)
                     .empty());
    WindowGeometry g = window_geometry(window);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 400);
    std::vector<std::uint32_t> pixels = grab_pixels(window, 640, 400);
    ReferenceFrame want;
    reference_text(want, 1, 1, "type a line");
    reference_text(want, 2, 1, "? ");
    // Everything but the cursor line of the input cell equals the frame drawn from the font.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            if (y == 16 + 14 && x >= 16 && x < 24) continue;
            ASSERT_EQ(pixels[std::size_t(y * 640 + x)], want.pixels[std::size_t(y * 640 + x)] & 0xFFFFFF)
                << x << "," << y;
        }
}

TEST_F(HostE2E, CursorBlinksOnPixelRowFourteenDuringInput) {
    start("input");
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    bool seen_on = false, seen_off = false;
    wait_until(
        [&] {
            std::vector<std::uint32_t> pixels = grab_pixels(window, 640, 400);
            bool on = true, off = true;
            for (int x = 16; x < 24; ++x) {
                on = on && pixels[std::size_t((16 + 14) * 640 + x)] == 0xAAAAAA;
                off = off && pixels[std::size_t((16 + 14) * 640 + x)] == 0;
            }
            seen_on = seen_on || on;
            seen_off = seen_off || off;
            return seen_on && seen_off;
        },
        patience_ms, 30);
    EXPECT_TRUE(seen_on);
    EXPECT_TRUE(seen_off);
}

TEST_F(HostE2E, TypedLineIsEchoedAndReturned) {
    start("input");
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    type_string("Hello, \"x\"\r");
    EXPECT_TRUE(wait_for_line(window, "you typed: Hello x", patience_ms))
        << "comma refused, quote kept in the middle";
}

bool wait_for_size(Window w, int width, int height) {
    return wait_until(
        [&] {
            WindowGeometry g = window_geometry(w);
            return g.width == width && g.height == height;
        },
        patience_ms);
}

// Made smaller or larger, even to a sliver, the window springs back with no key pressed.
TEST_F(HostE2E, ResizedWindowSpringsBack) {
    start("input");
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    const std::pair<int, int> sizes[] = {{300, 200}, {100, 50}, {1, 1}, {900, 700}, {100, 50}};
    for (auto [width, height] : sizes) {
        resize_window(window, width, height);
        EXPECT_TRUE(wait_for_size(window, 640, 400)) << width << " x " << height;
    }
}

TEST_F(HostE2E, AltEnterStepsThroughFullScreenModesAndBack) {
    start("input");
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    tap_key("Return", {"Alt_L"}); // full screen, stretched
    ASSERT_TRUE(wait_for_size(window, 1280, 800));
    // The 640 x 400 frame doubled in both directions on this 1280 x 800 screen, once it is drawn.
    ReferenceFrame want;
    reference_text(want, 1, 1, "type a line");
    std::string mismatch = "never compared";
    wait_until(
        [&] {
            std::vector<std::uint32_t> big = grab_pixels(window, 1280, 800);
            mismatch.clear();
            for (int y = 0; y < 32 && mismatch.empty(); ++y)
                for (int x = 0; x < 200 && mismatch.empty(); ++x)
                    if (big[std::size_t(y * 1280 + x)] !=
                        (want.pixels[std::size_t((y / 2) * 640 + x / 2)] & 0xFFFFFF))
                        mismatch = std::to_string(x) + "," + std::to_string(y);
            return mismatch.empty();
        },
        patience_ms, 50);
    ASSERT_EQ(mismatch, "") << "the doubled frame differs at this pixel";
    for (int press = 2; press <= 4; ++press) tap_key("Return", {"Alt_L"}); // smoothed, aspect kept, smoothed
    EXPECT_TRUE(wait_for_size(window, 1280, 800));
    tap_key("Return", {"Alt_L"}); // the fifth press returns to the window
    EXPECT_TRUE(wait_for_size(window, 640, 400));
    tap_key("a");
    tap_key("Return");
    EXPECT_TRUE(wait_for_line(window, "you typed: a", patience_ms)) << "Alt+Enter must store nothing";
}

TEST_F(HostE2E, CloseRequestEndsWithStatusZero) {
    start("input");
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    send_close_request(window);
    EXPECT_EQ(exit_within(patience_ms), 0);
}

// Another client destroying the window ends the program as closing it does, with nothing said.
TEST_F(HostE2E, WindowDestroyedByAnotherClientEndsTheProgram) {
    std::string err =
        std::filesystem::temp_directory_path() / ("numbers-destroyed-" + std::to_string(::getpid()));
    program = start_program(probe, "/", {"ALSOFT_DRIVERS=null", "NUMBERS_PROBE=input"}, err);
    window = find_window("Untitled", patience_ms);
    ASSERT_NE(window, 0u);
    move_and_focus(window);
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    destroy_window(window);
    EXPECT_EQ(exit_within(patience_ms), 0) << describe_threads(program);
    std::ifstream in(err);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "");
    std::filesystem::remove(err);
}

TEST_F(HostE2E, CtrlBreakEndsWithStatusZero) {
    start("input");
    ASSERT_TRUE(wait_for_line(window, "type a line", patience_ms));
    tap_key("Pause", {"Control_L"});
    EXPECT_EQ(exit_within(patience_ms), 0);
}

// The heartbeat's step count on row 2, or -1 when the row shows none.
int heartbeat_step(Window window) {
    std::string row = read_screen_text(window)[1];
    return row.rfind("step ", 0) == 0 ? std::atoi(row.c_str() + 5) : -1;
}

// How long ten steps of the running heartbeat take here and now, read off the screen (-1 ms when it
// did not move ten steps before the deadline). A hold is judged against this machine's own pace.
std::chrono::milliseconds ten_steps(Window window, int timeout_ms);

// Waits until the step count stands still for as long as fifty running steps take here (at least
// a second): a running heartbeat moves every 20 ms. Returns the step held, or -1 when it never
// stood still before the deadline.
int wait_for_held_step(Window window, int timeout_ms, std::chrono::milliseconds still) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    int held = heartbeat_step(window);
    auto since = clock::now();
    while (clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int now = heartbeat_step(window);
        if (now != held) {
            held = now;
            since = clock::now();
        } else if (held >= 0 && clock::now() - since >= still) {
            return held;
        }
    }
    return -1;
}

bool wait_for_step_beyond(Window window, int step, int timeout_ms) {
    return wait_until([&] { return heartbeat_step(window) > step; }, timeout_ms);
}

std::chrono::milliseconds ten_steps(Window window, int timeout_ms) {
    auto begun = std::chrono::steady_clock::now();
    int from = heartbeat_step(window);
    if (!wait_for_step_beyond(window, from + 9, timeout_ms)) return std::chrono::milliseconds(-1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
}

TEST_F(HostE2E, PauseHoldsAtTheNextCheckpointAndTheResumingKeyIsNotStored) {
    start("heartbeat");
    ASSERT_TRUE(wait_for_line(window, "heartbeat", patience_ms));
    ASSERT_TRUE(wait_for_step_beyond(window, 0, patience_ms)) << "the heartbeat never ran";
    std::chrono::milliseconds pace = ten_steps(window, patience_ms);
    ASSERT_GT(pace.count(), 0) << "the heartbeat did not keep going";
    tap_key("Pause");
    int held = wait_for_held_step(window, patience_ms,
                                  std::max<std::chrono::milliseconds>(std::chrono::seconds(1), 5 * pace));
    ASSERT_GE(held, 0) << "the program went on while paused";
    tap_key("x");
    // Ten steps later the heartbeat has asked for a key twice: a stored x would show by then.
    ASSERT_TRUE(wait_for_step_beyond(window, held + 10, patience_ms)) << "the program did not resume";
    EXPECT_EQ(read_screen_text(window)[2], "") << "the resuming key was stored";
    tap_key("y");
    EXPECT_TRUE(wait_for_line(window, "key 121", patience_ms));
}

TEST_F(HostE2E, NoAudioDeviceEndsWith111BeforeAnyWindow) {
    program = start_program(probe, "/", {"ALSOFT_DRIVERS=oss", "NUMBERS_PROBE=input"});
    EXPECT_EQ(exit_within(patience_ms), 111);
}

// Keys pressed with a modifier held in the game's window and let go in another window: when the
// focus comes back the modifier is not held, so the next keys act as plain keys.
TEST_F(HostE2E, ModifierLetGoInAnotherWindowIsNotHeldWhenTheFocusReturns) {
    start("heartbeat");
    ASSERT_TRUE(wait_for_line(window, "heartbeat", patience_ms));
    Window other = open_plain_window();
    struct Case {
        const char* modifier;
        const char* key;
        const char* plain; // what the key stores with no modifier held
    };
    // Held, they would store Alt+M (0, 50), Ctrl+J (10) and K (75).
    const Case cases[] = {
        {"Alt_L", "m", "key 109"}, {"Control_L", "j", "key 106"}, {"Shift_L", "k", "key 107"}};
    for (const Case& c : cases) {
        key_event(c.modifier, true);
        give_focus(other);
        key_event(c.modifier, false);
        give_focus(window);
        tap_key(c.key);
        EXPECT_TRUE(wait_for_line(window, c.plain, patience_ms))
            << c.modifier << "\n"
            << [&] {
                   std::string all;
                   for (const std::string& l : read_screen_text(window)) all += l + "\n";
                   return all;
               }();
    }
    // Alt+Enter would step into full screen; a plain Enter is a key like any other.
    key_event("Alt_L", true);
    give_focus(other);
    key_event("Alt_L", false);
    give_focus(window);
    tap_key("Return");
    EXPECT_TRUE(wait_for_line(window, "key 13", patience_ms));
    WindowGeometry g = window_geometry(window);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 400);
    close_plain_window(other);
}

// A failed X request is said in one line on standard error, and the program goes on.
TEST_F(HostE2E, XProtocolErrorIsReportedInOneLineAndEndsNothing) {
    std::string err =
        std::filesystem::temp_directory_path() / ("numbers-xerror-" + std::to_string(::getpid()));
    program = start_program(probe, "/", {"ALSOFT_DRIVERS=null", "NUMBERS_PROBE=x_error"}, err);
    window = find_window("Untitled", patience_ms);
    ASSERT_NE(window, 0u) << "no window";
    move_and_focus(window);
    EXPECT_TRUE(wait_for_line(window, "went on after the X error", patience_ms));
    // Still running in order: a close request ends it as it ends a program that had no error.
    send_close_request(window);
    EXPECT_EQ(exit_within(patience_ms), 0) << "the X error ended the program";
    std::ifstream in(err);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said.find("numbers: X protocol error: BadWindow"), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    std::filesystem::remove(err);
}

struct ErrorBoxE2E : HostE2E {
    Window box = 0;
    // How long the box took to appear after the key: this machine's pace for a round trip through
    // the program, by which a wait for something that must not happen is sized.
    int box_took_ms = 0;
    void open_box() {
        start("error");
        ASSERT_TRUE(wait_for_line(window, "press a key for error 53", patience_ms));
        auto pressed = std::chrono::steady_clock::now();
        tap_key("space");
        box = find_window("Unhandled Error #53", patience_ms);
        box_took_ms = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed)
                .count());
        ASSERT_NE(box, 0u);
        move_and_focus(box);
    }
    std::vector<std::string> box_lines() {
        WindowGeometry g = window_geometry(box);
        std::vector<std::uint32_t> pixels = grab_pixels(box, g.width, g.height);
        return decode_text(pixels, g.width, 16, 16, (g.width - 32) / 8, 3, 0x000000, false);
    }
    // How many of a window's pixels, as the screen shows it, differ from a golden in
    // tests/golden/ once they hold still (they may be painted a moment after the window shows);
    // every pixel when the golden is missing or of another size.
    static std::size_t pixels_unlike(Window w, const std::string& golden_name) {
        WindowGeometry g = window_geometry(w);
        std::string path = std::string(NUMBERS_SOURCE_DIR) + "/tests/golden/" + golden_name + ".png";
        std::vector<std::uint32_t> golden;
        int width = 0, height = 0;
        if (!read_png(path, golden, width, height) || width != g.width || height != g.height) {
            ADD_FAILURE() << "missing golden " << path << " or not " << g.width << " x " << g.height;
            return std::size_t(g.width) * std::size_t(g.height);
        }
        for (std::uint32_t& p : golden) p &= 0xFFFFFFu;
        std::vector<std::uint32_t> pixels;
        for (int waited = 0; waited <= patience_ms && pixels != golden; waited += 20) {
            pixels = grab_pixels(w, g.width, g.height);
            if (pixels != golden) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::size_t differ = 0;
        for (std::size_t i = 0; i < golden.size() && i < pixels.size(); ++i) differ += pixels[i] != golden[i];
        return differ;
    }
    // The box may be on the screen a moment before it is painted.
    std::vector<std::string> wait_for_box_lines(const std::vector<std::string>& want) {
        std::vector<std::string> lines;
        for (int waited = 0; waited <= patience_ms && lines != want; waited += 20) {
            lines = box_lines();
            if (lines != want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }
};

TEST_F(ErrorBoxE2E, ReportShowsLineTextAndContinueAndYesGoesOn) {
    open_box();
    const std::vector<std::string> want = {"Line:84", "File not found", "Continue?"};
    EXPECT_EQ(wait_for_box_lines(want), want);
    tap_key("Return");
    EXPECT_TRUE(wait_for_line(window, "continued after the report", patience_ms));
    send_close_request(window); // still running in order after Yes
    EXPECT_EQ(exit_within(patience_ms), 0);
}

// On a 16-bit screen the box's pixels are the visual's own: black text on grey, readable.
TEST_F(ErrorBoxE2E, BoxReadsRightOnASixteenBitScreen) {
    PrivateXServer server = start_private_x_server("1024x768x16");
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(use_display(server.name));
    start("error", {"DISPLAY=" + server.name});
    tap_key("space"); // the routine waits for a key before it raises the error
    box = find_window("Unhandled Error #53", patience_ms);
    ASSERT_NE(box, 0u);
    move_and_focus(box);
    const std::vector<std::string> want = {"Line:84", "File not found", "Continue?"};
    EXPECT_EQ(wait_for_box_lines(want), want);
    tap_key("n");
    EXPECT_EQ(exit_within(patience_ms), 0);
    leave_display();
    stop_private_x_server(server);
}

TEST_F(ErrorBoxE2E, NoEndsTheProgramWithStatusZero) {
    open_box();
    tap_key("n");
    EXPECT_EQ(exit_within(patience_ms), 0);
}

TEST_F(ErrorBoxE2E, CloseRequestWaitsForTheAnswer) {
    open_box();
    send_close_request(window);
    // A close that ended the program would do so within a few round trips; give it many more.
    EXPECT_LT(exit_within(std::max(500, 20 * box_took_ms)), 0) << "ended while the box was open";
    EXPECT_EQ(find_window("Untitled", 100), window) << "a close request must leave the window in place";
    move_and_focus(box);
    tap_key("y");
    EXPECT_EQ(exit_within(patience_ms), 0);
}

// Every way a person answers the box, on a report ("Continue?": Yes goes on, No ends in order) and on
// a critical error's OK box (which ends with 70). The window manager's close answers an OK box and
// leaves a Yes/No box open: the key after it decides (its events reach the box in order).
TEST_F(ErrorBoxE2E, EachWayOfAnsweringTheBox) {
    enum Kind { key, click, close_then_key };
    constexpr int critical_status = 70;
    struct Case {
        const char* what;
        bool critical; // the OK box of a critical error, else a report's Yes/No box
        Kind kind;
        const char* key_name;
        int x, y;              // a click's point in the box: the buttons' middles as the box lays them out
        int status;            // -1: the program goes on after the report
        const char* then = ""; // keys after the first (by space), which a box still open takes
    };
    const Case cases[] = {
        {"Enter", false, key, "Return", 0, 0, -1},
        {"Space", false, key, "space", 0, 0, -1},
        {"Y", false, key, "y", 0, 0, -1},
        {"N", false, key, "n", 0, 0, 0},
        // Tab moves the mark (Enter's button) to No, and again back to Yes.
        {"Tab, then Enter", false, key, "Tab", 0, 0, 0, "Return"},
        {"Tab, Tab, then Space", false, key, "Tab", 0, 0, -1, "Tab space"},
        // A Yes/No box has no cancel: Esc does nothing, and the key after it decides.
        {"Esc, then Y", false, key, "Escape", 0, 0, -1, "y"},
        {"Esc, then N", false, key, "Escape", 0, 0, 0, "n"},
        {"a click on Yes", false, click, "", 72, 92, -1},
        {"a click on No", false, click, "", 168, 92, 0},
        {"the manager's close, then Y", false, close_then_key, "y", 0, 0, -1},
        {"the manager's close, then N", false, close_then_key, "n", 0, 0, 0},
        {"OK by Enter", true, key, "Return", 0, 0, critical_status},
        {"OK by Esc", true, key, "Escape", 0, 0, critical_status},
        {"a click on OK", true, click, "", 120, 60, critical_status},
        {"the manager's close of an OK box", true, close_then_key, "", 0, 0, critical_status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.critical) {
            start("critical");
            ASSERT_TRUE(wait_for_line(window, "press a key for a critical error", patience_ms));
            tap_key("space");
            box = find_window("Critical Error", patience_ms);
        } else {
            open_box();
        }
        ASSERT_NE(box, 0u);
        move_and_focus(box);
        if (c.kind == key) tap_key(c.key_name);
        for (std::istringstream then(c.then); then;) {
            std::string name;
            if (then >> name) tap_key(name);
        }
        if (c.kind == click) click_at(box, c.x, c.y);
        if (c.kind == close_then_key) {
            send_close_request(box);
            if (*c.key_name) tap_key(c.key_name);
        }
        if (c.status < 0) {
            EXPECT_TRUE(wait_for_line(window, "continued after the report", patience_ms));
            send_close_request(window);
            EXPECT_EQ(exit_within(patience_ms), 0);
        } else {
            EXPECT_EQ(exit_within(patience_ms), c.status);
        }
        kill_program(program);
    }
}

// The window's loop draws the box the core keeps: pixel for pixel the box as it has always looked,
// with Yes marked and, after Tab, No; the key then answers the box by the mark it moved. The goldens
// are the box as the raising thread drew it before the loop drew it (NUMBERS_UPDATE_GOLDEN writes
// them anew).
TEST_F(ErrorBoxE2E, TheBoxLooksAsItAlwaysHasAsItsMarkMoves) {
    open_box();
    const struct {
        const char* golden;
        const char* key; // pressed first ("": none)
    } steps[] = {{"report_box_yes_marked", ""}, {"report_box_no_marked", "Tab"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.golden);
        if (*step.key) tap_key(step.key);
        if (std::getenv("NUMBERS_UPDATE_GOLDEN")) {
            WindowGeometry g = window_geometry(box);
            std::string path = std::string(NUMBERS_SOURCE_DIR) + "/tests/golden/" + step.golden + ".png";
            // The mark has moved once the text reads and the pixels hold still.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::vector<std::uint32_t> golden = grab_pixels(box, g.width, g.height);
            for (std::uint32_t& p : golden) p |= 0xFF000000u;
            ASSERT_TRUE(write_png(path, golden, g.width, g.height)) << path;
            continue;
        }
        EXPECT_EQ(pixels_unlike(box, step.golden), 0u) << "pixels unlike the golden";
    }
    tap_key("Return"); // No, where Tab moved the mark: the game ends in order
    EXPECT_EQ(exit_within(patience_ms), 0);
}

// A critical error's box over a report still open (a fault on another thread): both windows show,
// the report's beneath exactly as it looked, and the critical one over it; the keys are the top
// box's, whose OK ends the program with the critical status.
TEST_F(ErrorBoxE2E, ACriticalErrorOverAnOpenReportShowsBothBoxes) {
    open_box(); // the report, moved to the top left: the critical box opens centred, beside it
    kill(program.pid, SIGFPE);
    Window critical = find_window("Critical Error", patience_ms);
    ASSERT_NE(critical, 0u);
    EXPECT_EQ(find_window("Unhandled Error #53", 0), box) << "the report's window went";
    EXPECT_EQ(pixels_unlike(box, "report_box_yes_marked"), 0u) << "the report is not shown as it was";
    EXPECT_TRUE(wait_until(
        [&] {
            WindowGeometry g = window_geometry(critical);
            std::vector<std::uint32_t> pixels = grab_pixels(critical, g.width, g.height);
            return decode_text(pixels, g.width, 16, 16, (g.width - 32) / 8, 1, 0x000000, false) ==
                   std::vector<std::string>{"Division by zero"};
        },
        patience_ms))
        << "the critical box does not read over the report";
    move_and_focus(critical);
    tap_key("Return");
    EXPECT_EQ(exit_within(patience_ms), 70);
}

// Nobody is there to answer a box when a shutdown or logout sends its signal: the box is taken as
// declined, and the program ends in order as it does without one.
TEST_F(ErrorBoxE2E, EndSignalsWithTheBoxOpenEndTheProgram) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        open_box();
        kill(program.pid, signal);
        EXPECT_EQ(exit_within(patience_ms), 128 + signal);
        EXPECT_EQ(find_window("Unhandled Error #53", 0), 0u) << "the box outlived the program";
        kill_program(program);
    }
}

// The program's folder is cut at the last '/' only: '\' and ':' are parts of a Linux file name.
TEST_F(HostE2E, TableLivesBesideAnExecutableWithBackslashOrColonInItsName) {
    namespace fs = std::filesystem;
    fs::path home = fs::temp_directory_path() / ("numbers-folder-" + std::to_string(::getpid()));
    for (const char* name : {"num:bers", "x\\numbers"}) {
        fs::remove_all(home);
        fs::path folder = home / "beside", started_in = home / "started-in";
        fs::create_directories(folder);
        fs::create_directories(started_in);
        fs::copy_file(probe, folder / name);
        program = start_program((folder / name).string(), started_in.string(),
                                {"ALSOFT_DRIVERS=null", "NUMBERS_PROBE=show_table"});
        window = find_window("Untitled", patience_ms);
        ASSERT_NE(window, 0u) << name;
        move_and_focus(window);
        ASSERT_TRUE(wait_for_line(window, "High Scores", patience_ms)) << name;
        EXPECT_TRUE(fs::exists(folder / "numhisco.dat")) << name;
        EXPECT_FALSE(fs::exists(started_in / "numhisco.dat")) << name;
        EXPECT_FALSE(fs::exists(home / "x")) << name;
        send_close_request(window);
        ASSERT_EQ(exit_within(patience_ms), 0) << name;
    }
    fs::remove_all(home);
}

// Lock keys reach the program as XKB indicator events: on and off, Caps Lock and Num Lock. On an X
// server of the test's own, so that no lock stays on for the other tests' typing.
TEST_F(HostE2E, LockKeyChangesReachTheProgramAsTheyHappen) {
    PrivateXServer server = start_private_x_server();
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(use_display(server.name));
    start("lock_keys", {"DISPLAY=" + server.name});
    EXPECT_TRUE(wait_for_line(window, "caps lock off, num lock off", patience_ms));
    set_lock_key("Caps_Lock", true);
    EXPECT_TRUE(wait_for_line(window, "caps lock on , num lock off", patience_ms));
    set_lock_key("Num_Lock", true);
    EXPECT_TRUE(wait_for_line(window, "caps lock on , num lock on", patience_ms));
    set_lock_key("Caps_Lock", false);
    set_lock_key("Num_Lock", false);
    EXPECT_TRUE(wait_for_line(window, "caps lock off, num lock off", patience_ms));
    kill_program(program);
    leave_display();
    stop_private_x_server(server);
}

} // namespace
