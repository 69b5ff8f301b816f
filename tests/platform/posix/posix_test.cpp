// The POSIX pieces: the table's folder, the arithmetic-fault trap.
#include "core/runtime/errors.h"
#include "platform/posix/posix.h"
#include "test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PosixTest, ProgramFolderCutsAtTheLastSlashOnly) {
    struct Case {
        const char* path;
        bool found;
        const char* folder;
    };
    // Backslashes and colons are ordinary characters in a Linux file name.
    const Case cases[] = {{"/usr/local/bin/numbers", true, "/usr/local/bin"},
                          {"/tmp/game/num:bers", true, "/tmp/game"},
                          {"/tmp/a:b/numbers", true, "/tmp/a:b"},
                          {"/tmp/game/x\\numbers", true, "/tmp/game"},
                          {"/tmp/a\\b/c", true, "/tmp/a\\b"},
                          {"C:numbers", false, ""},
                          {"numbers", false, ""},
                          {"/numbers", true, "/"},
                          {"/", true, "/"}};
    for (const Case& c : cases) {
        char folder[64] = "";
        EXPECT_EQ(program_folder(c.path, folder, sizeof folder), c.found) << c.path;
        if (c.found) {
            EXPECT_STREQ(folder, c.folder);
        }
    }
}

// The installed game's table folder, by the base-directory rules.
TEST(PosixTest, DataHomeFolderFollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder; // "" when there is none
    };
    const Case cases[] = {{"/data", "/home/p", "/data/numbers"},
                          {nullptr, "/home/p", "/home/p/.local/share/numbers"},
                          {"", "/home/p", "/home/p/.local/share/numbers"},
                          {"relative/dir", "/home/p", "/home/p/.local/share/numbers"},
                          {"relative/dir", nullptr, ""},
                          {nullptr, "not/absolute", ""},
                          {nullptr, nullptr, ""},
                          // too long for a path here: as unusable as a relative one
                          {"/a/folder/name/far/too/long/for/the/space/there/is/for/it", "/home/p",
                           "/home/p/.local/share/numbers"}};
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(std::string(data_home_folder(c.xdg, c.home, out, sizeof out)), c.folder)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    char tiny[8];
    EXPECT_TRUE(data_home_folder("/a/long/folder", nullptr, tiny, sizeof tiny).empty());
}

// A real integer division by zero, which the compiler cannot fold away.
void divide_by_zero() {
#if defined(__x86_64__)
    int dividend = 1, divisor = 0;
    __asm__ volatile("cltd; idivl %1" : "+a"(dividend) : "r"(divisor) : "edx");
#else
    std::raise(SIGFPE);
#endif
}

// Straight to the core's report, and as the fault event POSIX's front ends hand the core.
TEST(PosixTest, ArithmeticFaultIsCriticalDivisionByZero) {
    for (void (*report)(std::int32_t) : {raise_error, posix_report_fault}) {
        reset_host();
        EXPECT_EXIT(
            {
                static FrontEnd no_box = test_front_end;
                no_box.wake = nullptr; // no box: the report is written to standard error
                the_front_end = &no_box;
                posix_trap_faults(report);
                divide_by_zero();
            },
            ::testing::ExitedWithCode(exit_critical_error), "Critical Error\nDivision by zero\n");
    }
}

} // namespace
