#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "x11_driver.h"

#include "reference_frame.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

static void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits measured on the clock, not by counting polls: a poll that takes long under load uses up
// its share of the patience instead of stretching it.
struct Deadline {
    std::chrono::steady_clock::time_point at;
    explicit Deadline(int ms) : at(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    // The polling loops look at this only after a try has failed, so a timeout of 0 ms still gives
    // one try.
    bool passed() const { return std::chrono::steady_clock::now() >= at; }
};

RunningProgram start_program(const std::string& executable, const std::string& working_dir,
                             const std::vector<std::string>& environment, const std::string& stderr_path,
                             const std::vector<std::string>& arguments) {
    // These pointers reach into the caller's strings. The list is built before the fork, and the
    // child works on its own copy of that memory until execv replaces it.
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunningProgram p;
    p.pid = fork();
    if (p.pid == 0) {
        // The directory changes first, so a relative stderr_path or executable is looked up from
        // working_dir. Exit codes tell the failures apart: 126 for the directory, 125 for the
        // stderr file, 127 for the exec.
        if (chdir(working_dir.c_str()) != 0) _exit(126);
        if (!stderr_path.empty()) {
            int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(125);
            close(fd);
        }
        // putenv keeps the pointer it is given, so each entry needs a copy that stays allocated.
        // Only the child's environment changes.
        for (const std::string& e : environment) putenv(strdup(e.c_str())); // glibc: "NAME" unsets it
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    return p;
}

bool wait_for_exit(RunningProgram& p, int timeout_ms) {
    // A status of 0 or more means the child has been reaped already; its pid must not be waited
    // for again.
    if (p.exit_status >= 0) return true;
    for (Deadline deadline(timeout_ms);; pause_ms(5)) {
        int status = 0;
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
            // An ordinary exit keeps its code; death by a signal becomes 128 plus the signal
            // number, as in a shell, so SIGKILL (9) gives 137.
            p.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (deadline.passed()) return false;
    }
}

void kill_program(RunningProgram& p) {
    // Once the child is reaped the system may give its pid to another process, so only one without
    // a status is signalled. The wait afterwards reaps it and leaves no zombie.
    if (p.pid > 0 && p.exit_status < 0) {
        kill(p.pid, SIGKILL);
        wait_for_exit(p, patience_ms);
    }
}

// A window that went away between two requests is no reason to end the test process.
static int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

void expect_no_sanitizer_report(RunningProgram& p) {
    // One poll without waiting. A program that is still running keeps its negative status and
    // passes both checks, so wait for its exit before calling this.
    wait_for_exit(p, 0);
    EXPECT_NE(p.exit_status, 66) << "the program's sanitizer reported a fault (see its output above)";
    EXPECT_NE(p.exit_status, 128 + SIGABRT) << "the program aborted";
}

std::string describe_threads(const RunningProgram& p) {
    auto first_line = [](const std::string& path) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    };
    std::string out;
    std::string task = "/proc/" + std::to_string(p.pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(task, error)) {
        std::string dir = entry.path().string();
        std::string stat = first_line(dir + "/stat");
        // The thread's name stands in parentheses and may itself hold spaces or a ')', so the
        // state letter is found from the last ')': in "12 (a) b) S 1" it is the S, two characters
        // on.
        std::size_t close = stat.rfind(')');
        char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        out += entry.path().filename().string() + " " + first_line(dir + "/comm") + " " + state + " " +
               first_line(dir + "/wchan") + "\n";
    }
    return out.empty() ? "no threads to show\n" : out;
}

// Null means that the suite's own connection is in use.
static Display* chosen_display = nullptr;

// With NUMBERS_TEST_OWN_DISPLAY set, the process's tests get an X server of their own instead of
// the one DISPLAY names: keyboard focus is the server's, so window tests of several processes can
// then run side by side.
static PrivateXServer own_server;
static void stop_own_server() { stop_private_x_server(own_server); }

// The connection to the suite's server (DISPLAY), whichever server a test has chosen.
static Display* suite_display() {
    static Display* display = [] {
        if (std::getenv("NUMBERS_TEST_OWN_DISPLAY")) {
            own_server = start_private_x_server();
            if (!own_server.name.empty()) {
                setenv("DISPLAY", own_server.name.c_str(), 1); // the programs the tests start too
                std::atexit(stop_own_server);
            }
        }
        XSetErrorHandler(ignore_x_errors);
        // A server busy with other tests' clients may refuse a connection for a moment: ask again
        // for a while before saying there is none.
        Display* opened = XOpenDisplay(nullptr);
        for (Deadline deadline(5000); !opened && !deadline.passed(); opened = XOpenDisplay(nullptr))
            pause_ms(50);
        if (!opened) {
            // Every call below needs the server; say so once instead of crashing on a null display.
            const char* name = std::getenv("DISPLAY");
            std::fprintf(stderr,
                         "these tests need an X server and none could be opened (DISPLAY=%s); "
                         "./test.sh starts one, or run them under xvfb-run -a\n",
                         name ? name : "unset");
            std::fflush(stderr);
            std::_Exit(1);
        }
        return opened;
    }();
    return display;
}

Display* test_display() { return chosen_display ? chosen_display : suite_display(); }

// Connects before any test starts a program, so a missing server is said before anything runs.
struct NeedsDisplay : ::testing::Environment {
    void SetUp() override { test_display(); }
};
// GoogleTest owns the environment and deletes it. Registering it in a static initializer puts it
// in place before the tests are run.
static ::testing::Environment* const needs_display = ::testing::AddGlobalTestEnvironment(new NeedsDisplay);

bool use_display(const std::string& name) {
    leave_display();
    test_display(); // the suite's connection sets the error handler first
    // On failure this stays null and test_display() falls back to the suite's connection, so a
    // caller who goes on after false works on that display.
    chosen_display = XOpenDisplay(name.c_str());
    return chosen_display != nullptr;
}

// A Display pointer kept from test_display() while the private display was chosen is invalid after
// this.
void leave_display() {
    if (chosen_display) XCloseDisplay(chosen_display);
    chosen_display = nullptr;
}

PrivateXServer start_private_x_server(const std::string& screen) {
    PrivateXServer server;
    int ready[2];
    if (pipe(ready) != 0) return server;
    server.pid = fork();
    if (server.pid == 0) {
        // A test that dies without stopping its server takes the server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        std::string fd = std::to_string(ready[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // -noreset: by default the server resets as its last client leaves, and the reset drops a
        // connection accepted meanwhile (a start on a loaded machine then fails to open the display).
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) server.name = ":" + number;
    return server;
}

void stop_private_x_server(PrivateXServer& server) {
    if (server.pid <= 0) return;
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);
    // Makes a second call return at once instead of signalling a pid that is no longer ours.
    server.pid = -1;
}

static bool has_title(Window w, const std::string& title) {
    char* name = nullptr;
    bool same = XFetchName(test_display(), w, &name) && name && title == name;
    if (name) XFree(name);
    return same;
}

// Searches depth first, because a window manager may have put the program's window inside a frame.
// Only a viewable window counts as found; one with the title that is not yet shown is searched for
// children like the rest. A window that vanishes meanwhile gives 0 and the search goes on.
static Window search(Window root, const std::string& title) {
    Window parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(test_display(), root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (has_title(children[i], title) && XGetWindowAttributes(test_display(), children[i], &a) &&
            a.map_state == IsViewable)
            found = children[i];
        else
            found = search(children[i], title);
    }
    if (children) XFree(children);
    return found;
}

Window find_window(const std::string& title, int timeout_ms) {
    for (Deadline deadline(timeout_ms);; pause_ms(10)) {
        if (Window w = search(DefaultRootWindow(test_display()), title)) return w;
        if (deadline.passed()) return 0;
    }
}

bool window_manager_running() {
    Display* d = test_display();
    Window root = DefaultRootWindow(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    XWindowAttributes a;
    // The property can outlive a window manager that was killed, so the window it names must also
    // still exist.
    return named != 0 && XGetWindowAttributes(d, named, &a);
}

bool back_on_the_root(Window w) {
    Display* d = test_display();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    XWindowAttributes a;
    // True once the window is a direct child of the root, in no frame, and is shown.
    return parent == root && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

bool managed_by_window_manager(Window w) {
    Display* d = test_display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Window managers set WM_STATE on the windows they manage. The request also succeeds when the
    // property is absent, hence the test of count.
    Atom wm_state = XInternAtom(d, "WM_STATE", False);
    bool managed = XGetWindowProperty(d, w, wm_state, 0, 2, False, wm_state, &type, &format, &count, &after,
                                      &data) == Success &&
                   count > 0;
    if (data) XFree(data);
    return managed;
}

// grab_pixels reads from the root window, so the window must lie wholly on the screen with nothing
// over it. The pauses give a window manager and the program time to act on the move and the focus.
void move_and_focus(Window w) {
    XMoveWindow(test_display(), w, 0, 0);
    XRaiseWindow(test_display(), w);
    XSync(test_display(), False);
    pause_ms(50);
    XSetInputFocus(test_display(), w, RevertToParent, CurrentTime);
    XSync(test_display(), False);
    pause_ms(20);
}

WindowGeometry window_geometry(Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(test_display(), w, &a);
    // The attributes give a position relative to the parent, which may be a frame; translating the
    // window's origin gives its place on the screen.
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(test_display(), w, DefaultRootWindow(test_display()), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

// The event enters the server as if from the keyboard and goes to whichever window has the focus.
// No modifier is added: a capital letter needs Shift held by the caller.
void key_event(const std::string& keysym, bool down) {
    KeySym sym = XStringToKeysym(keysym.c_str());
    KeyCode code = XKeysymToKeycode(test_display(), sym);
    XTestFakeKeyEvent(test_display(), code, down, CurrentTime);
    XSync(test_display(), False);
}

Window open_plain_window() {
    Display* d = test_display();
    // At x = 700 it stands clear of the 640 pixels that read_screen_text reads from a window at
    // the left edge.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 700, 0, 100, 100, 0, 0, 0);
    // Selected before mapping; otherwise the MapNotify could be missed and the loop below would
    // wait forever.
    XSelectInput(d, w, StructureNotifyMask);
    XMapRaised(d, w);
    // Mapped before anything is asked of it: focus on an unmapped window is an error.
    for (XEvent e{}; e.type != MapNotify;) XWindowEvent(d, w, StructureNotifyMask, &e);
    return w;
}

void close_plain_window(Window w) {
    XDestroyWindow(test_display(), w);
    XSync(test_display(), False);
}

void give_focus(Window w) {
    XSetInputFocus(test_display(), w, RevertToParent, CurrentTime);
    XSync(test_display(), False);
}

// Asks for the focus anew at each poll, since a window manager or another client may take it back.
// True means that w had it at that moment.
bool keep_focus(Window w, int timeout_ms) {
    return wait_until(
        [&] {
            give_focus(w);
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(test_display(), &focused, &revert);
            return focused == w;
        },
        timeout_ms);
}

void tap_key(const std::string& keysym, const std::vector<std::string>& modifiers, int settle_ms) {
    for (const std::string& m : modifiers) key_event(m, true);
    key_event(keysym, true);
    key_event(keysym, false);
    // Released in reverse order, as fingers would, so the key itself goes up while the modifiers
    // are still down.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key_event(*m, false);
    XSync(test_display(), False);
    pause_ms(settle_ms);
}

void type_string(const std::string& text) {
    for (char c : text) {
        if (c == '\r' || c == '\n')
            tap_key("Return");
        else if (c == ' ')
            tap_key("space");
        else if (c >= 'A' && c <= 'Z')
            tap_key(std::string(1, char(c - 'A' + 'a')), {"Shift_L"});
        else
            tap_key(std::string(1, c));
    }
}

// Sets the lock state directly instead of tapping the key, which would only toggle it: asking for
// the same state twice changes nothing, and other modifiers keep theirs.
void set_lock_key(const std::string& keysym, bool on) {
    unsigned mask = XkbKeysymToModifiers(test_display(), XStringToKeysym(keysym.c_str()));
    XkbLockModifiers(test_display(), XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(test_display(), False);
}

static unsigned locked_modifiers_on(Display* display) {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state.locked_mods;
}

static void lock_modifiers_on(Display* display, unsigned locked) {
    XkbLockModifiers(display, XkbUseCoreKbd, 0xFF, locked);
    XSync(display, False);
}

unsigned locked_modifiers() { return locked_modifiers_on(test_display()); }
void lock_modifiers(unsigned locked) { lock_modifiers_on(test_display(), locked); }

// Every test must leave the suite's server with the locks it found: one left on changes what
// the next test's typing gives (an "M" arrives as "m"), far from the test that caused it. This
// names that test, and puts the locks back for the rest.
struct LocksLeftBehind : ::testing::EmptyTestEventListener {
    unsigned at_start = 0;
    void OnTestStart(const ::testing::TestInfo&) override { at_start = locked_modifiers_on(suite_display()); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        unsigned now = locked_modifiers_on(suite_display());
        if (now == at_start) return;
        ADD_FAILURE() << "the test left the server's locked modifiers at 0x" << std::hex << now << ", not 0x"
                      << at_start << " as it found them";
        lock_modifiers_on(suite_display(), at_start);
    }
};
static ::testing::TestEventListener* const locks_left_behind = [] {
    auto* listener = new LocksLeftBehind;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}();

// The message a window manager sends when its close button is pressed, so the program runs its own
// closing code; destroy_window gives it no such chance. With an empty event mask it goes to the
// client that created the window.
void send_close_request(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(test_display(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(test_display(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(test_display(), w, False, NoEventMask, &e);
    XSync(test_display(), False);
}

void click_at(Window w, int x, int y) {
    Display* d = test_display();
    int root_x = 0, root_y = 0;
    Window child = 0;
    // XTest moves the pointer in screen coordinates, so the point is translated from the window's.
    // The pointer stays there afterwards.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void destroy_window(Window w) {
    XDestroyWindow(test_display(), w);
    XSync(test_display(), False);
}

void resize_window(Window w, int width, int height) {
    XResizeWindow(test_display(), w, unsigned(width), unsigned(height));
    XSync(test_display(), False);
}

std::vector<std::uint32_t> grab_pixels(Window w, int width, int height) {
    WindowGeometry g = window_geometry(w);
    // If the image cannot be had, as when the area reaches past the screen, the caller gets these
    // zeros, which read as a black picture.
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), 0);
    XImage* image = XGetImage(test_display(), DefaultRootWindow(test_display()), g.x, g.y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y * width + x)] = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

std::vector<std::string> decode_text(const std::vector<std::uint32_t>& pixels, int width, int x0, int y0,
                                     int columns, int rows, std::uint32_t ink, bool ignore_cursor_row) {
    // Every glyph's bit pattern, the lowest printable code winning where several share one.
    static std::map<std::vector<bool>, char> glyphs[2];
    // Both tables are built on the first call and kept. The second has row 14 blank in every
    // glyph, to match cells whose row 14 is left out below; the two sides must blank the same row.
    for (int with_cursor_row = 0; with_cursor_row < 2; ++with_cursor_row) {
        if (!glyphs[with_cursor_row].empty()) continue;
        for (int code = 255; code >= 0; --code) {
            // Code 0 would be stored last and win over a later code of the same shape, putting a
            // NUL into the text.
            if (code == 0 || code == 255) continue;
            std::vector<bool> bits(128);
            // A glyph is 16 bytes, one for each row, with the leftmost pixel in the highest bit:
            // row 2 of code 65 is byte 65 * 16 + 2 = 1042.
            for (int r = 0; r < 16; ++r)
                for (int x = 0; x < 8; ++x)
                    bits[std::size_t(r * 8 + x)] =
                        (with_cursor_row && r == 14)
                            ? false
                            : (font_file()[std::size_t(code * 16 + r)] & (0x80 >> x)) != 0;
            glyphs[with_cursor_row][bits] = char(code);
        }
    }
    std::vector<std::string> lines;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int col = 0; col < columns; ++col) {
            std::vector<bool> bits(128);
            for (int r = 0; r < 16; ++r)
                for (int x = 0; x < 8; ++x) {
                    // Only the exact ink colour counts as set. With a width of 640 and no offset,
                    // row 1, column 2, r 3, x 4 is pixel 19 * 640 + 20 = 12180.
                    bool on = pixels[std::size_t((y0 + row * 16 + r) * width + x0 + col * 8 + x)] == ink;
                    bits[std::size_t(r * 8 + x)] = (ignore_cursor_row && r == 14) ? false : on;
                }
            auto& table = glyphs[ignore_cursor_row ? 1 : 0];
            auto found = table.find(bits);
            // A pattern that no glyph has becomes '?', so a half-drawn cell does not shift the
            // columns after it.
            line += found == table.end() ? '?' : found->second;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> read_screen_text(Window w) {
    // 80 columns of 8 pixels and 25 rows of 16 make 640 x 400. Leaving out row 14 keeps a cursor
    // drawn there from spoiling its cell; glyphs that differ only in that row read as the lowest
    // code.
    return decode_text(grab_pixels(w, 640, 400), 640, 0, 0, 80, 25, 0xAAAAAA, true);
}

bool wait_until(const std::function<bool()>& ready, int timeout_ms, int poll_ms) {
    for (Deadline deadline(timeout_ms);; pause_ms(poll_ms)) {
        if (ready()) return true;
        if (deadline.passed()) return false;
    }
}

bool wait_for_line(Window w, const std::string& line, int timeout_ms) {
    // A screen that was read has 25 lines, so an empty result can only mean the timeout. The whole
    // line must match, without trailing blanks.
    return !wait_for_screen(
                w,
                [&](const std::vector<std::string>& screen) {
                    return std::find(screen.begin(), screen.end(), line) != screen.end();
                },
                timeout_ms)
                .empty();
}

std::vector<std::string>
wait_for_screen(Window w, const std::function<bool(const std::vector<std::string>&)>& ready, int timeout_ms) {
    for (Deadline deadline(timeout_ms);; pause_ms(20)) {
        std::vector<std::string> screen = read_screen_text(w);
        // Returns the very screen that passed, so the caller need not read again and perhaps find
        // it changed.
        if (ready(screen)) return screen;
        if (deadline.passed()) return {};
    }
}
