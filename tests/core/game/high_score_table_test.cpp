#include "core/console/number_text.h"
#include "core/runtime/errors.h"
#include "core/seam/system.h"
#include "game_fixture.h"

#include <cstring>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct HighScoreTest : GameFixture {
    static std::string read_file() {
        std::ifstream in("numhisco.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const std::string& bytes) {
        std::ofstream("numhisco.dat", std::ios::binary) << bytes;
    }
    static float field(const std::string& bytes, std::size_t offset) {
        float v = 0;
        if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    static void put_field(std::string& bytes, std::size_t offset, float v) {
        if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
        std::memcpy(bytes.data() + offset, &v, 4);
    }
    // A complete file with the given differences and scores player = 150 + k, CPU = 150 + k - diff.
    static std::string table_file(std::initializer_list<float> differences) {
        std::string bytes(123, '\0');
        int k = 0;
        for (float d : differences) {
            put_field(bytes, std::size_t(3 + 12 * k), d);
            put_field(bytes, std::size_t(7 + 12 * k), float(150 + k));
            put_field(bytes, std::size_t(11 + 12 * k), float(150 + k) - d);
            ++k;
        }
        return bytes;
    }
    void win(float player, float cpu) {
        g.player_score = player;
        g.cpu_score = cpu;
        finish_won_game(g);
    }
};

TEST_F(HighScoreTest, FirstWinGoesToEntryOneOfAFreshFile) {
    win(152, 140);
    std::string bytes = read_file();
    ASSERT_EQ(bytes.size(), 115u); // the last field written is entry 10's difference
    EXPECT_EQ(bytes.substr(0, 3), std::string(3, '\0'));
    EXPECT_EQ(field(bytes, 3), 12);
    EXPECT_EQ(field(bytes, 7), 152);
    EXPECT_EQ(field(bytes, 11), 140);
    for (int k = 2; k <= 10; ++k) EXPECT_EQ(field(bytes, std::size_t(3 + 12 * (k - 1))), 0) << k;
    std::vector<std::string> want = {"High Scores", "#1 - diffrence: 12  player score: 152  CPU score: 140"};
    for (int k = 2; k <= 10; ++k)
        want.push_back("#" + std::to_string(k) + " - diffrence: 0  player score: 0  CPU score: 0");
    EXPECT_EQ(screen_lines(), want);
    EXPECT_EQ(g.player_games_won, 1);
    EXPECT_TRUE(recorded_boxes.empty()) << "a table that opened, read and wrote reports nothing";
}

TEST_F(HighScoreTest, SecondWinAboveBelowAndEqual) {
    struct Case {
        float player, cpu;
        int entry;
        float entry_two;
    };
    // After a first win of 12: 20 replaces entry 1, 5 goes to entry 2, 12 replaces entry 1.
    for (Case c : {Case{170, 150, 1, 0}, Case{155, 150, 2, 5}, Case{162, 150, 1, 0}}) {
        fs::remove("numhisco.dat");
        win(152, 140);
        win(c.player, c.cpu);
        std::string bytes = read_file();
        std::size_t at = std::size_t(3 + 12 * (c.entry - 1));
        EXPECT_EQ(field(bytes, at), c.player - c.cpu);
        EXPECT_EQ(field(bytes, at + 4), c.player);
        EXPECT_EQ(field(bytes, at + 8), c.cpu);
        EXPECT_EQ(field(bytes, 15), c.entry_two);
        if (c.entry == 2) {
            EXPECT_EQ(field(bytes, 3), 12); // entry 1 kept
        }
    }
}

TEST_F(HighScoreTest, WinThatReplacesEntryTenWritesItsScoresAtTheEnd) {
    write_file(table_file({90, 80, 70, 60, 50, 40, 30, 20, 10, 1}));
    win(155, 150); // 5: D10 = 1 is not above 5, D9 = 10 is
    std::string bytes = read_file();
    ASSERT_EQ(bytes.size(), 123u);
    EXPECT_EQ(field(bytes, 111), 5);
    EXPECT_EQ(field(bytes, 115), 155);
    EXPECT_EQ(field(bytes, 119), 150);
    EXPECT_EQ(field(bytes, 99), 10);
    EXPECT_EQ(screen_lines()[10], "#10 - diffrence: 5  player score: 155  CPU score: 150");
}

// Only an entry 10 greater than the new difference keeps it out: one equal to it lets it in, and
// with entry 9 above both it replaces entry 10.
TEST_F(HighScoreTest, EntryTenKeepsOutOnlyASmallerDifference) {
    struct Case {
        float entry_ten, player, cpu;
        bool enters;
    };
    const Case cases[] = {
        {5, 155, 150, true},  {5, 154, 150, false},  {5, 156, 150, true},
        {-5, 150, 155, true}, {-4, 150, 155, false}, {0, 150, 150, true},
    };
    for (const Case& c : cases) {
        std::string before = table_file({90, 80, 70, 60, 50, 40, 30, 20, 10, c.entry_ten});
        write_file(before);
        win(c.player, c.cpu);
        std::string bytes = read_file();
        std::string what = "entry 10 at " + std::to_string(int(c.entry_ten)) + ", difference " +
                           std::to_string(int(c.player - c.cpu));
        if (!c.enters) {
            EXPECT_EQ(bytes, before) << what;
            continue;
        }
        std::string want = before;
        put_field(want, 111, c.player - c.cpu);
        put_field(want, 115, c.player);
        put_field(want, 119, c.cpu);
        EXPECT_EQ(bytes, want) << what;
        EXPECT_EQ(screen_lines()[10], numbers_line("#10 - diffrence:", {int(c.player - c.cpu)}) +
                                          "  player score: " + std::to_string(int(c.player)) +
                                          "  CPU score: " + std::to_string(int(c.cpu)))
            << what;
    }
}

TEST_F(HighScoreTest, NegativeDifferenceDoesNotEnterAndNothingIsWritten) {
    std::string before = table_file({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    write_file(before);
    win(150, 155);
    EXPECT_EQ(read_file(), before);
    EXPECT_EQ(screen_lines()[1], "#1 - diffrence: 9  player score: 150  CPU score: 141");
}

TEST_F(HighScoreTest, EqualDifferencesReplaceTheTopmostOfThem) {
    write_file(table_file({9, 5, 5, 5, 0, 0, 0, 0, 0, 0}));
    win(160, 155);
    std::string bytes = read_file();
    EXPECT_EQ(field(bytes, 15), 5);
    EXPECT_EQ(field(bytes, 19), 160); // entry 2 replaced
    EXPECT_EQ(field(bytes, 31), 152); // entry 3 untouched
}

TEST_F(HighScoreTest, LostAndWonTablesShowTheSameRows) {
    write_file(table_file({30, 20, 10, 0, 0, 0, 0, 0, 0, 0}));
    g.player_score = 10;
    g.cpu_score = 150;
    finish_lost_game(g);
    std::vector<std::string> lost = screen_lines();
    g.player_score = 150;
    g.cpu_score = 160;
    finish_won_game(g); // -10 does not enter
    std::vector<std::string> won = screen_lines();
    ASSERT_EQ(lost.size(), 12u);
    EXPECT_EQ(lost.back(), "press any key to continue");
    lost.pop_back();
    EXPECT_EQ(lost, won);
}

TEST_F(HighScoreTest, GarbageAndShortFilesAreShownAsReadAndNeverShortened) {
    std::string garbage(200, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 37 + 11);
    put_field(garbage, 111, -1e30f); // entry 10 very low: a win enters
    put_field(garbage, 3, std::numeric_limits<float>::quiet_NaN());
    write_file(garbage);
    win(152, 140);
    EXPECT_EQ(read_file().size(), 200u);
    EXPECT_EQ(screen_lines()[0], "High Scores");

    write_file("abc");
    g.player_score = 1;
    g.cpu_score = 150;
    finish_lost_game(g);
    EXPECT_EQ(read_file(), "abc");
    EXPECT_EQ(screen_lines()[1], "#1 - diffrence: 0  player score: 0  CPU score: 0");
}

TEST_F(HighScoreTest, ReadOnlyFileReportsEachWriteAtItsStatement) {
    write_file(table_file({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    std::string before = read_file();
    fs::permissions("numhisco.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir, fs::perms::all);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            win(152, 140); // 12 goes to entry 1
            // Two score writes, then ten difference writes, each reported and answered Yes.
            std::string lines;
            for (const RecordedBox& box : recorded_boxes) {
                if (box.title != "Unhandled Error #75") std::_Exit(4);
                lines += box.text.substr(5, box.text.find('\n') - 5) + " ";
            }
            std::string want = "478 479 482 483 484 485 486 487 488 489 490 491 ";
            // The table in memory took the new difference; the scores shown are the file's.
            std::_Exit(lines != want                                                                  ? 5
                       : screen_lines()[1] != "#1 - diffrence: 12  player score: 150  CPU score: 141" ? 6
                                                                                                      : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(), before);
}

TEST_F(HighScoreTest, FolderNamedLikeTheFileIsReportedAndTheGameGoesOn) {
    fs::create_directory("numhisco.dat");
    g.player_score = 0;
    g.cpu_score = 150;
    finish_lost_game(g);
    ASSERT_GE(recorded_boxes.size(), 1u);
    EXPECT_EQ(recorded_boxes[0].title, "Unhandled Error #70");
    EXPECT_EQ(recorded_boxes[0].text, "Line:84\nPermission denied\nContinue?");
    // The reads then find no open file: each reports error 52 at its own statement.
    ASSERT_GE(recorded_boxes.size(), 2u);
    EXPECT_EQ(recorded_boxes[1].text, "Line:85\nBad file name or number\nContinue?");
    EXPECT_EQ(screen_lines()[0], "High Scores");
    EXPECT_EQ(g.cpu_score, 0);
}

// A table the game cannot open: one box for each file statement of the lost game's ending, at its
// own statement number: the open, the ten difference reads, the twenty score reads. The close of a
// file that never opened is no error.
TEST_F(HighScoreTest, EveryFailingStatementOfABadTableGetsItsOwnBox) {
    fs::create_directory("numhisco.dat");
    g.player_score = 0;
    g.cpu_score = 150;
    finish_lost_game(g);
    std::vector<int> want = {84};
    for (int line = 85; line <= 114; ++line) want.push_back(line);
    std::vector<int> lines;
    for (const RecordedBox& box : recorded_boxes) lines.push_back(std::atoi(box.text.c_str() + 5));
    EXPECT_EQ(lines, want);
}

// The won game's file statements, each failing at its own number: the open, the ten difference
// reads, entry 1's two score writes (a table read as zeros takes 12 there), the ten difference
// writes and the twenty score reads.
TEST_F(HighScoreTest, EveryFailingStatementOfAWonGamesTableGetsItsOwnBox) {
    fs::create_directory("numhisco.dat");
    win(152, 140);
    std::vector<int> want = {400};
    for (int line = 403; line <= 412; ++line) want.push_back(line);
    want.push_back(478);
    want.push_back(479);
    for (int line = 482; line <= 491; ++line) want.push_back(line);
    for (int line = 493; line <= 512; ++line) want.push_back(line);
    std::vector<int> lines;
    for (const RecordedBox& box : recorded_boxes) lines.push_back(std::atoi(box.text.c_str() + 5));
    EXPECT_EQ(lines, want);
}

// A close that could not keep what was written is reported at each ending's close statement.
const System* kept_system = nullptr;
bool close_and_lose(int handle) {
    kept_system->file_close(handle);
    return false;
}

TEST_F(HighScoreTest, AFailingCloseIsReportedAtTheEndingsCloseStatement) {
    System faulty = *the_system;
    kept_system = the_system;
    faulty.file_close = close_and_lose;
    the_system = &faulty;
    for (bool won : {false, true}) {
        recorded_boxes.clear();
        g.player_score = won ? 152 : 140;
        g.cpu_score = won ? 140 : 152;
        won ? finish_won_game(g) : finish_lost_game(g);
        ASSERT_EQ(recorded_boxes.size(), 1u) << (won ? "won" : "lost");
        EXPECT_EQ(recorded_boxes[0].title, "Unhandled Error #75");
        EXPECT_EQ(std::atoi(recorded_boxes[0].text.c_str() + 5), won ? 525 : 128);
    }
    the_system = kept_system;
}

// Each ending closes the table: the next ending opens it again with nothing to report.
TEST_F(HighScoreTest, EachEndingClosesTheTable) {
    for (bool won : {false, true, false, true}) {
        g.player_score = won ? 152 : 140;
        g.cpu_score = won ? 140 : 152;
        won ? finish_won_game(g) : finish_lost_game(g);
        EXPECT_EQ(files_open(), 0) << (won ? "won" : "lost");
    }
    EXPECT_TRUE(recorded_boxes.empty()) << recorded_boxes[0].title << ": " << recorded_boxes[0].text;
}

// A row longer than the line: each item that would not fit goes to the next line whole.
TEST_F(HighScoreTest, ARowTooLongForTheLineBreaksBeforeTheItemThatDoesNotFit) {
    const float big = -1.234567e30f;
    std::string bytes = table_file({});
    for (std::size_t offset : {111u, 115u, 119u}) put_field(bytes, offset, big);
    write_file(bytes);
    g.player_score = 1;
    g.cpu_score = 150;
    finish_lost_game(g);
    std::string value = format_single(big) + " ";
    std::string first = "#10 - diffrence:" + value + " player score:" + value + " CPU score:";
    ASSERT_GT(first.size() + value.size(), 80u) << "the row must be too long for the line";
    std::vector<std::string> lines = screen_lines();
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[10], first);
    EXPECT_EQ(lines[11], value.substr(0, value.size() - 1));
    EXPECT_EQ(lines[12], "press any key to continue");
}

TEST_F(HighScoreTest, AnsweringNoAtAFileErrorEndsTheProgram) {
    fs::create_directory("numhisco.dat");
    box_answers.push_back(MessageAnswer::no);
    g.player_score = 0;
    g.cpu_score = 150;
    // The program thread parks for good, so this runs in a child process.
    EXPECT_EXIT(
        {
            std::thread program([this] { finish_lost_game(g); });
            while ((host_state.shutdown_acks.load() & 1) == 0) std::this_thread::yield();
            std::_Exit(host_state.end_requested.load() == 1 && last_error_line() == 84 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// The end asked for in the middle of a won game's update (a close, SIGTERM): the update goes on to
// the file's close, so the table holds the whole new entry, and only then does the program thread
// park. The thread parks for good, so this runs in a child process.
TEST_F(HighScoreTest, AnEndAskedForMidUpdateWaitsForTheFileToClose) {
    write_file(table_file({30, 20, 10}));
    EXPECT_EXIT(
        {
            std::thread program([this] {
                g.player_score = 175;
                g.cpu_score = 150;
                g.new_difference = 25;
                open_high_score_file(400);
                read_differences(g, 403);
                // The request arrives between the reads and the first write; the new entry replaces
                // entry 2 (the update rule replaces, it does not shift).
                host_state.stop_requested.store(1);
                host_state.event_pending.store(1);
                record_high_score(g);
                close_high_score_file(525);
                after_statement(526);
                std::_Exit(3); // went on past the close: the end was never taken
            });
            program.detach();
            while ((host_state.shutdown_acks.load() & ack_program_parked) == 0) std::this_thread::yield();
            std::string bytes = read_file();
            bool whole = field(bytes, 15) == 25 && field(bytes, 19) == 175 && field(bytes, 23) == 150 &&
                         field(bytes, 27) == 10 && files_open() == 0;
            if (!whole)
                std::fprintf(stderr, "entry 2: %g %g %g, entry 3: %g, files open: %d\n", field(bytes, 15),
                             field(bytes, 19), field(bytes, 23), field(bytes, 27), files_open());
            std::_Exit(whole ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
