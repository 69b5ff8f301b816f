// The game as plain lines (--plain), as a screen reader's user, a log or a dumb terminal has it:
// through pipes, and in tmux with TERM=dumb.
#include "known_games.h"
#include "tmux_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int patience_ms = 20000;
const std::string prompt = "numbers--(a)automatic (m)manual? ";
const std::string stop_line = "press any key to continue";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The program with its standard input and output on pipes, in a folder of its own.
struct PlainE2E : ::testing::Test {
    fs::path home;
    pid_t pid = -1;
    int to_program = -1, from_program = -1;
    std::string out;
    int status = -1;

    void SetUp() override {
        home = fs::temp_directory_path() / ("numbers-plain-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        fs::copy_file(NUMBERS_PATH, home / "numbers");
        fs::copy_file(HOST_PROBE_PATH, home / "host_probe");
    }
    void TearDown() override {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (to_program >= 0) close(to_program);
        if (from_program >= 0) close(from_program);
        EXPECT_TRUE(remove_until_gone(home.string(), patience_ms));
    }
    // Starts NAME --plain; input_ended: its standard input at its end from the start; input_file:
    // its standard input that file (in the program's folder) instead of a pipe.
    void start(const std::string& name, std::vector<std::string> env = {}, bool input_ended = false,
               const std::string& input_file = "") {
        int in[2], o[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(o), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(home.c_str()) != 0) _exit(127);
            dup2(input_file.empty() ? in[0] : open(input_file.c_str(), O_RDONLY), 0);
            dup2(o[1], 1);
            // The pipes' other ends stay the test's alone: its close of the input is the input's end.
            for (int end : {in[0], in[1], o[0], o[1]}) close(end);
            int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            setenv("ALSOFT_DRIVERS", "null", 1);
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::string path = (home / name).string();
            execl(path.c_str(), path.c_str(), "--plain", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(o[1]);
        to_program = in[1];
        from_program = o[0];
        if (input_ended) {
            close(to_program);
            to_program = -1;
        }
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(to_program, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads what the program writes until ready(out) holds or it ends; false when neither came in time.
    bool read_until(const std::function<bool(const std::string&)>& ready) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
        while (!ready(out)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{from_program, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            char bytes[4096];
            ssize_t n = read(from_program, bytes, sizeof bytes);
            if (n <= 0) return ready(out);
            out.append(bytes, std::size_t(n));
        }
        return true;
    }
    bool ends_with_line(const std::string& line) const {
        return out.size() > line.size() &&
               out.compare(out.size() - line.size() - 1, line.size() + 1, line + "\n") == 0;
    }
    // The status once the program has ended; -1 when it did not in time.
    int wait_for_status() {
        read_until([](const std::string&) { return false; }); // to its end: the pipe closes
        for (int i = 0; i < patience_ms / 10 && status < 0; ++i) {
            int s;
            if (waitpid(pid, &s, WNOHANG) == pid)
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else
                usleep(10000);
        }
        return status;
    }
    std::string said() const { return read_text_file((home / "stderr.txt").string()); }
};

// The lines the game prints, by their start: nothing else may reach the output.
bool a_game_line(const std::string& line) {
    for (const char* start :
         {"current number in play:", "your turn", "CPU turn", "your numbers:", "CPU numbers:", "move count:",
          "player games won:", "your score:", "CPU score:", "press any key", "can't play", "CPU can't play",
          "both can't play", "too many moves", "CPU wins", "You lose", "you win", "High Scores", "#"})
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST_F(PlainE2E, AManualGameThroughAPipeIsEachNewLineOnceAKeyAStopToTheTable) {
    start("numbers");
    ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; })) << out;
    type("m\n");
    // A key at each stop. A line printed again the same is no news, so the stop's line comes only
    // once; but every screen brings a new line (the move count, a deal's end), and it is written
    // once the program waits at the screen's stop: a key sent after any new output is that stop's.
    int keys = 0;
    std::size_t answered = 0;
    bool table = read_until([&](const std::string& o) {
        if (o.find("High Scores\n") != std::string::npos && o.rfind('#') > o.find("High Scores\n"))
            return true;
        if (o.size() > answered && o.back() == '\n') {
            answered = o.size();
            ++keys;
            type(" ");
        }
        return false;
    });
    ASSERT_TRUE(table) << out;
    type("\x03"); // Ctrl+C: Ctrl+Break, the orderly end
    EXPECT_EQ(wait_for_status(), 0);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape byte";
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], prompt + "m"); // the answer as typed, on the question's line
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(a_game_line(lines[i])) << "line " << i << ": " << lines[i];
        if (lines[i] != stop_line) {
            EXPECT_NE(lines[i], lines[i - 1]) << "said twice in a row at line " << i;
        }
    }
    // Each key moved it on a screen: a stop a key, many of them.
    EXPECT_GT(keys, 10);
    EXPECT_LT(std::count(lines.begin(), lines.end(), stop_line), keys) << "printed again the same: no news";
    auto table_at = std::find(lines.begin(), lines.end(), "High Scores");
    ASSERT_NE(table_at, lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), table_at, [](const std::string& l) {
        return l.rfind("You lose", 0) == 0 || l.find("win") != std::string::npos;
    })) << "the game's end is said before the table";
    EXPECT_EQ(std::count_if(table_at, lines.end(), [](const std::string& l) { return l.rfind("#", 0) == 0; }),
              10);
}

TEST_F(PlainE2E, TheAnswerIsEditedAsALineEditorShowsItAndAWrongOneIsAskedAgain) {
    start("numbers");
    ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; })) << out;
    type("xy\x7f\x7fq\r"); // two typed, two taken back, a wrong answer entered with a carriage return
    ASSERT_TRUE(read_until([](const std::string& o) { return o.find("q\n" + prompt) != std::string::npos; }))
        << out;
    EXPECT_EQ(out, prompt + "xy\b \b\b \bq\n" + prompt);
    type("a\n");
    ASSERT_TRUE(read_until(
        [](const std::string& o) { return o.find("current number in play:") != std::string::npos; }));
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST_F(PlainE2E, AnErrorReportIsItsLinesAnsweredYesGoesOnAndNoEnds) {
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        fs::create_directory(
            home / "numhisco.dat"); // a folder where the table should be: every file statement fails
        out.clear();
        status = -1;
        start("host_probe", {"NUMBERS_PROBE=show_table"});
        ASSERT_TRUE(read_until([](const std::string& o) {
            return o.find("[Yes] No\n") != std::string::npos;
        })) << out;
        EXPECT_EQ(out, "Unhandled Error #70\nLine:84\nPermission denied\nContinue?\n[Yes] No\n");
        if (std::string(answer) == "y") {
            // Yes to each report the failed statements make, until the table shows.
            std::size_t boxes = 0;
            ASSERT_TRUE(read_until([&](const std::string& o) {
                std::size_t now = std::size_t(std::count(o.begin(), o.end(), '[')); // one "[Yes]" a box
                for (; boxes < now; ++boxes) type("y");
                return o.find("High Scores\n") != std::string::npos;
            })) << out;
            type("\x03");
        } else {
            type("n");
        }
        EXPECT_EQ(wait_for_status(), 0);
        close(to_program);
        close(from_program);
        to_program = from_program = -1;
        fs::remove(home / "numhisco.dat");
    }
}

TEST_F(PlainE2E, WithInputAtItsEndABoxIsDeclinedAndAWaitForAKeyEndsTheGame) {
    start("numbers", {}, true);
    EXPECT_EQ(wait_for_status(), 0);
    EXPECT_EQ(out, prompt + "\nnumbers: standard input has ended; the game ends\n");
    out.clear();
    status = -1;
    fs::create_directory(home / "numhisco.dat");
    start("host_probe", {"NUMBERS_PROBE=show_table"}, true);
    EXPECT_EQ(wait_for_status(), 0);
    EXPECT_EQ(out, "Unhandled Error #70\nLine:84\nPermission denied\nContinue?\n[Yes] No\n");
}

// An automatic game piped in, as printf 'a\n' | numbers --plain: its pauses are timed, so the game
// plays on through them after the input has ended; only a wait for a key would end it.
TEST_F(PlainE2E, AnAutomaticGamePipedInPlaysOnAfterItsInputEnds) {
    start("numbers");
    ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; })) << out;
    type("a\n");
    close(to_program);
    to_program = -1;
    auto turns = [](const std::string& o) {
        std::size_t count = 0;
        for (std::size_t at = o.find("\nmove count:"); at != std::string::npos;
             at = o.find("\nmove count:", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(read_until([&](const std::string& o) { return turns(o) >= 3; }))
        << "three turns, two pauses after the input's end, were not played: " << out;
    EXPECT_EQ(out.find("standard input has ended"), std::string::npos) << out;
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for_status(), 128 + SIGTERM);
    EXPECT_EQ(said(), "numbers: ended by SIGTERM\n");
}

// Bytes no keyboard sends, as a hostile pipe would: sequences with parameters out of every range,
// cut short, or endless. The game takes the keys around them and goes on; a sanitizer build (the
// test tiers' ASan + UBSan run) would end at the first undefined behaviour instead.
TEST_F(PlainE2E, BytesNoKeyboardSendsLeaveTheGamePlayingAndEndingInOrder) {
    start("numbers");
    ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; }));
    type("a\n");
    ASSERT_TRUE(read_until(
        [](const std::string& o) { return o.find("current number in play:") != std::string::npos; }));
    type("\x1b[1;-2147483648A\x1b[99999999999999999999~\x1b[-1;5A\x1b[1;2147483647B\x1b[?;;;;;;;;;;;;;;;;;;;;"
         ";;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;"
         "9999999999999999999999;Z\xff\xfe\xc3\x1b\x1bO\x1b[" +
         std::string(5000, '9') + "~\x1b[<0;1;2M");
    out.clear();
    ASSERT_TRUE(read_until([](const std::string& o) { return o.find("move count:") != std::string::npos; }))
        << "the game stopped playing";
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for_status(), 128 + SIGTERM);
    EXPECT_EQ(said(), "numbers: ended by SIGTERM\n");
}

// Keys from a file or a pipe are not lost to the buffer's 15 entries: each goes in as the program
// takes a key, so a long answer is typed whole, asked again, and the next answer plays.
TEST_F(PlainE2E, KeysFromAFileOrAPipeAreAllTypedAsTheProgramTakesThem) {
    const std::string keys = std::string(40, 'x') + "\nm\n";
    for (bool from_file : {true, false}) {
        SCOPED_TRACE(from_file ? "from a file" : "from a pipe");
        out.clear();
        status = -1;
        std::ofstream(home / "keys.txt", std::ios::binary) << keys;
        start("numbers", {}, false, from_file ? "keys.txt" : "");
        if (from_file) {
            EXPECT_EQ(wait_for_status(), 0); // at the first stop, with nothing more to read
        } else {
            type(keys); // the pipe stays open: the game waits at the first stop
            EXPECT_TRUE(
                read_until([](const std::string& o) { return o.find(stop_line) != std::string::npos; }));
        }
        std::vector<std::string> lines = lines_of(out);
        ASSERT_GE(lines.size(), 3u) << out;
        EXPECT_EQ(lines[0], prompt + std::string(40, 'x'));
        EXPECT_EQ(lines[1], prompt + "m");
        EXPECT_NE(out.find("current number in play:"), std::string::npos) << "the manual game did not begin";
        if (from_file) {
            EXPECT_EQ(lines.back(), "numbers: standard input has ended; the game ends");
        } else {
            kill(pid, SIGTERM);
            EXPECT_EQ(wait_for_status(), 128 + SIGTERM);
            close(to_program);
            to_program = -1;
        }
        close(from_program);
        from_program = -1;
    }
}

// A whole manual game typed key by key, a key at each stop, recorded; then the recording played
// back from a file into a fresh run of the same deal: the same lines and the same table.
TEST_F(PlainE2E, AWholeManualGameRecordedKeyByKeyPlaysBackFromAFileToTheSameTable) {
    fs::remove(home / "numbers");
    fs::copy_file(NUMBERS_PINNED_CLOCK_PATH, home / "numbers");
    for (const KnownGame& game : {won_game, lost_game}) {
        SCOPED_TRACE(game.name);
        const std::vector<std::string> env = {"NUMBERS_PINNED_CLOCK_TICK=" + std::to_string(game.first_tick)};
        out.clear();
        status = -1;
        fs::remove(home / "numhisco.dat");
        start("numbers", env);
        ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; })) << out;
        std::string recorded = "m\n";
        type(recorded);
        // A key after each new line, as a person answers each stop; the last one after the table.
        std::size_t answered = 0;
        bool table = read_until([&](const std::string& o) {
            if (o.size() > answered && o.back() == '\n') {
                answered = o.size();
                char key = char('a' + recorded.size() % 26);
                recorded += key;
                type(std::string(1, key));
            }
            std::size_t at = o.find("High Scores\n");
            return at != std::string::npos && o.find("#10 ", at) != std::string::npos &&
                   o.find('\n', o.find("#10 ", at)) != std::string::npos;
        });
        ASSERT_TRUE(table) << out;
        recorded += "\x03"; // Ctrl+C: the orderly end
        type("\x03");
        ASSERT_EQ(wait_for_status(), 0);
        const std::string typed_out = out;
        const std::string typed_table = read_text_file((home / "numhisco.dat").string());
        EXPECT_EQ(typed_table, table_file_after(game));
        close(to_program);
        close(from_program);
        to_program = from_program = -1;

        out.clear();
        status = -1;
        fs::remove(home / "numhisco.dat");
        std::ofstream(home / "recorded.txt", std::ios::binary) << recorded;
        start("numbers", env, false, "recorded.txt");
        ASSERT_EQ(wait_for_status(), 0) << out;
        EXPECT_EQ(read_text_file((home / "numhisco.dat").string()), typed_table);
        std::vector<std::string> typed_lines = lines_of(typed_out), played_lines = lines_of(out);
        auto table_of = [](const std::vector<std::string>& lines) {
            auto at = std::find(lines.begin(), lines.end(), "High Scores");
            return std::vector<std::string>(at, std::min(lines.end(), at + 11));
        };
        EXPECT_EQ(table_of(played_lines), table_of(typed_lines));
        EXPECT_EQ(table_of(played_lines).size(), 11u);
        close(from_program);
        from_program = -1;
    }
}

TEST_F(PlainE2E, AnEndSignalEndsInOrderWithItsLine) {
    start("numbers");
    ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; }));
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for_status(), 128 + SIGTERM);
    EXPECT_EQ(said(), "numbers: ended by SIGTERM\n");
}

// A dumb terminal (an editor's shell buffer, a serial console): a whole manual game, a key at each
// stop, the same lines as through a pipe with no escape anywhere, Ctrl+C the orderly end, and the
// terminal's modes as they were.
TEST_F(PlainE2E, AWholeManualGameInADumbTerminalEndsByCtrlCWithTheTerminalRestored) {
    std::string command = "cd " + shell_quote(home.string()) +
                          " && stty -a > before.txt; TERM=dumb ALSOFT_DRIVERS=null ./numbers --plain "
                          "2> stderr.txt; echo $? > status.txt; stty -a > after.txt; exec sleep 100000";
    TmuxPane pane = start_pane(home.string(), 80, 25, command);
    ASSERT_TRUE(wait_for_screen_line(pane, prompt.substr(0, prompt.size() - 1), patience_ms));
    send_keys(pane, "m");
    send_keys(pane, "Enter");
    ASSERT_TRUE(wait_for_screen_line(pane, prompt + "m", patience_ms));
    // A key each time the pane shows something new: the program writes a screen's lines when it
    // waits at the screen's stop.
    std::vector<std::string> seen;
    int keys = 0;
    bool table = wait_for(
        [&] {
            std::vector<std::string> now = capture_escaped(pane);
            auto at = std::find(now.begin(), now.end(), "High Scores");
            auto rows =
                std::count_if(at, now.end(), [](const std::string& l) { return l.rfind("#", 0) == 0; });
            if (at != now.end() && rows == 10) return true;
            if (now != seen) {
                seen = now;
                ++keys;
                send_keys(pane, "Space");
            }
            return false;
        },
        10 * patience_ms);
    ASSERT_TRUE(table) << keys << " keys";
    // What the pane keeps of it: game lines only, and not one escape.
    std::vector<std::string> lines = capture_history_escaped(pane);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "an escape: " << line;
        EXPECT_TRUE(line.empty() || line == prompt + "m" || a_game_line(line)) << line;
    }
    EXPECT_GT(keys, 10);
    send_keys(pane, "C-c");
    ASSERT_TRUE(
        wait_for([&] { return !read_text_file((home / "after.txt").string()).empty(); }, patience_ms));
    EXPECT_EQ(read_text_file((home / "status.txt").string()), "0\n");
    EXPECT_EQ(read_text_file((home / "before.txt").string()), read_text_file((home / "after.txt").string()));
    EXPECT_EQ(read_text_file((home / "stderr.txt").string()), "");
    stop_pane(pane);
}

// The game in the pane's shell runs (not stopped) and the pane's terminal is in its modes (no
// line editing): after fg, the shell waits on the game, so nothing else can have set them.
bool game_has_terminal(const TmuxPane& pane) {
    bool running = false;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::string stat = read_text_file(it->path().string() + "/stat");
        std::size_t name_end = stat.rfind(") ");
        if (stat.find("(numbers)") == std::string::npos || name_end == std::string::npos) continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + name_end + 2, "%c %d", &state, &parent) != 2) continue;
        if (parent == pane.session) running = state != 'T' && state != 't';
    }
    if (!running) return false;
    int fd = open(pane_format(pane, "#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios modes{};
    bool got = tcgetattr(fd, &modes) == 0;
    close(fd);
    return got && !(modes.c_lflag & ICANON);
}

// Where there is job control (an interactive shell's terminal), Ctrl+Z stops the game with the
// terminal's modes given back; fg brings it back where it was, taking keys again.
TEST_F(PlainE2E, CtrlZSuspendsInATerminalAndFgGoesOn) {
    TmuxPane pane = start_pane(home.string(), 80, 25,
                               "cd " + shell_quote(home.string()) +
                                   " && exec env -i PATH=/usr/bin:/bin HOME=" + shell_quote(home.string()) +
                                   " TERM=dumb PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(wait_for_screen_line(pane, "$", patience_ms));
    send_text(pane, "stty -a > before.txt; ALSOFT_DRIVERS=null ./numbers --plain; stty -a > after.txt");
    send_keys(pane, "Enter");
    ASSERT_TRUE(wait_for_screen_line(pane, prompt.substr(0, prompt.size() - 1), patience_ms));
    send_keys(pane, "C-z");
    auto shows_stopped = [&] {
        std::vector<std::string> s = capture(pane);
        return std::any_of(s.begin(), s.end(),
                           [](const std::string& l) { return l.find("Stopped") != std::string::npos; });
    };
    ASSERT_TRUE(wait_for(shows_stopped, patience_ms)) << "the shell did not report the stop";
    send_text(pane, "stty -a > during.txt");
    send_keys(pane, "Enter");
    ASSERT_TRUE(
        wait_for([&] { return !read_text_file((home / "during.txt").string()).empty(); }, patience_ms));
    EXPECT_EQ(read_text_file((home / "before.txt").string()), read_text_file((home / "during.txt").string()))
        << "the terminal's modes were not given back";
    send_text(pane, "fg");
    send_keys(pane, "Enter");
    // Keys typed before the game takes the terminal again are the shell's, or flushed as the game
    // sets its modes: type only once it runs again (the shell waits on it) with its own modes set.
    ASSERT_TRUE(wait_for([&] { return game_has_terminal(pane); }, patience_ms)) << "fg did not go on";
    send_keys(pane, "m");
    send_keys(pane, "Enter");
    ASSERT_TRUE(wait_for_screen_line(pane, stop_line, patience_ms)) << "the game did not go on";
    send_keys(pane, "C-c");
    ASSERT_TRUE(
        wait_for([&] { return !read_text_file((home / "after.txt").string()).empty(); }, patience_ms));
    EXPECT_EQ(read_text_file((home / "before.txt").string()), read_text_file((home / "after.txt").string()));
    stop_pane(pane);
}

TEST_F(PlainE2E, WithoutASoundDeviceItSaysSoOnceAndPlays) {
    start("numbers", {"ALSOFT_DRIVERS=oss"}); // OpenAL Soft with a driver that finds no device
    ASSERT_TRUE(read_until([](const std::string& o) { return o == prompt; })) << out;
    type("m\n");
    ASSERT_TRUE(read_until([](const std::string& o) { return o.find(stop_line) != std::string::npos; }))
        << out;
    type("\x03");
    EXPECT_EQ(wait_for_status(), 0);
    EXPECT_EQ(said(), "numbers: no sound device; playing without sound\n");
}

} // namespace
