// Reading a line when memory runs out for its copies of the screen. A program of its own: it
// replaces the allocator, so that a test can make the large allocations fail from a given one on.
#include "core/console/line_input.h"
#include "core/console/text_screen.h"
#include "core/runtime/errors.h"
#include "core/seam/front_end.h"
#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace {

// Allocations of at least this many bytes (a screen's cells) are the ones that may be made to fail.
constexpr std::size_t large_bytes = 1024;
// How many more large allocations succeed before every one fails; -1: all succeed.
std::atomic<long> large_left{-1};

} // namespace

void* operator new(std::size_t size) {
    if (size >= large_bytes) {
        long left = large_left.load();
        if (left == 0) throw std::bad_alloc();
        if (left > 0) large_left.store(left - 1);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The first copy of the screen failing is critical error 516, the second 517: each ends the
// process with its own report (said on standard error, as by a front end without boxes).
TEST(LineInputMemory, EachCopyOfTheScreenThatCannotBeMadeEndsWithItsOwnNumber) {
    reset_host();
    large_left = 1 << 20;
    { TextScreen copy = clone(output_target()); }
    const long per_copy = (1 << 20) - large_left.load();
    large_left = -1;
    ASSERT_GT(per_copy, 0) << "a copy of the screen makes no large allocation";
    struct Case {
        long copies_made;
        const char* said;
    };
    for (Case c :
         {Case{0, "Critical Error #16\nOut of memory\n"}, Case{1, "Critical Error #17\nOut of memory\n"}}) {
        EXPECT_EXIT(
            {
                static FrontEnd no_box = test_front_end;
                no_box.wake = nullptr;
                the_front_end = &no_box;
                std::string value;
                large_left = c.copies_made * per_copy;
                read_line({&value}, true);
            },
            ::testing::ExitedWithCode(exit_critical_error), c.said)
            << c.copies_made << " copies made";
    }
}

} // namespace
