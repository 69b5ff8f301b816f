#include "core/console/keyboard.h"
#include "core/console/pause.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

struct ClockTest : ::testing::Test {
    void SetUp() override {
        reset_host();
        install_virtual_clock(1000);
    }
    void TearDown() override { remove_virtual_clock(); }
    // Puts the time of day at the given milliseconds after midnight.
    void set_time(std::uint32_t ms_after_midnight) {
        fix_clock_base(1000, 0);
        virtual_clock.now = 1000 + std::int64_t(ms_after_midnight);
    }
};

TEST_F(ClockTest, TimeOfDayInTicksAroundMidnight) {
    struct Case {
        std::uint32_t ms;
        float seconds;
    };
    const Case cases[] = {
        {86399972, float(1572479 / 18.2)},
        {86399973, 86400.0f}, // the last 27 ms before midnight
        {86399999, 86400.0f},
        {86400000, 0.0f}, // midnight itself
        {27, 0.0f},
        {28, 0.05494505539536476f},
        {36000000, 36000.0f},
    };
    for (const Case& c : cases) {
        set_time(c.ms);
        EXPECT_EQ(time_of_day(), c.seconds) << c.ms << " ms";
    }
}

TEST_F(ClockTest, TimeOfDayCountsFromTheBaseAndWrapsAtMidnight) {
    fix_clock_base(5000, 86399000);
    virtual_clock.now = 5000 + 2000; // two seconds after a base taken at 23:59:59
    EXPECT_NEAR(time_of_day(), 1.0f, 0.03f);
}

TEST_F(ClockTest, TimeOfDayReadsZeroWhileAnErrorIsPending) {
    set_time(36000000);
    raise_error(53);
    EXPECT_EQ(time_of_day(), 0.0f);
}

TEST_F(ClockTest, TimedWaitLastsItsSeconds) {
    sleep_or_key(4);
    EXPECT_GE(virtual_clock.slept_ms, 4000);
    EXPECT_LE(virtual_clock.slept_ms, 4001);
}

TEST_F(ClockTest, KeyPressEndsWaitAndStaysInBuffer) {
    int sleeps = 0;
    virtual_clock.on_sleep = [&](int) {
        if (++sleeps == 50) press('x');
    };
    sleep_or_key(0);
    EXPECT_EQ(sleeps, 50);
    EXPECT_EQ(read_key(), "x");
}

TEST_F(ClockTest, NegativeSecondsWaitForAKeyLikeZero) {
    int sleeps = 0;
    virtual_clock.on_sleep = [&](int) {
        if (++sleeps == 1000) press(key_left_shift);
    };
    sleep_or_key(-5);
    EXPECT_EQ(sleeps, 1000);
    EXPECT_EQ(read_key(), ""); // Shift alone stores nothing
}

// Only a wait without a deadline waits for a key: a front end whose input has ended ends the game
// there, and lets a timed pause run out as it would for a player who types nothing.
TEST_F(ClockTest, OnlyAnUntimedWaitSaysItAwaitsAKey) {
    for (int seconds : {1, 4, 20, 0, -5}) {
        reset_host();
        int sleeps = 0, awaiting = 0;
        virtual_clock.on_sleep = [&](int) {
            ++sleeps;
            if (program_awaits_key()) ++awaiting;
            if (sleeps == 100 && seconds <= 0) press(key_left_shift);
        };
        sleep_or_key(seconds);
        EXPECT_EQ(awaiting, seconds <= 0 ? sleeps : 0) << seconds << " s";
        EXPECT_GT(sleeps, 0) << seconds << " s";
        EXPECT_FALSE(program_awaits_key()) << seconds << " s: still said after the wait";
    }
}

// A key pressed while the program waits for one, not yet taken, ends that wait: a front end whose
// input has just ended must not take the program for one still waiting.
TEST_F(ClockTest, AKeyNotYetTakenEndsTheWaitForAKey) {
    awaiting_key(KeyWait::press);
    ASSERT_TRUE(program_awaits_key());
    press('a');
    EXPECT_FALSE(program_awaits_key());
    awaiting_key(KeyWait::press); // the next wait, with the key seen
    EXPECT_TRUE(program_awaits_key());
    awaiting_key(KeyWait::none);
    EXPECT_FALSE(program_awaits_key());
}

// Whether the next key would be taken now, for a front end that hands keys in one at a time: a
// line wants one while the buffer is empty, a stop until a key is pressed, whatever the buffer holds.
TEST_F(ClockTest, TheProgramWantsAKeyUntilOneComesForItsWait) {
    EXPECT_FALSE(program_wants_key());
    awaiting_key(KeyWait::entry);
    EXPECT_TRUE(program_wants_key());
    press('a');
    EXPECT_FALSE(program_wants_key()) << "a line's key is in the buffer";
    EXPECT_EQ(read_key(), "a");
    EXPECT_TRUE(program_wants_key()) << "taken: the line wants the next";
    awaiting_key(KeyWait::none);
    press('b'); // an entry left in the buffer, as a stop leaves its key
    key_pressed.store(0);
    awaiting_key(KeyWait::press);
    EXPECT_TRUE(program_wants_key()) << "a stop waits for a press, not for an empty buffer";
    press('c');
    EXPECT_FALSE(program_wants_key());
    awaiting_key(KeyWait::none);
    EXPECT_FALSE(program_wants_key());
}

TEST_F(ClockTest, KeyPressedBeforeTheWaitDoesNotEndIt) {
    press('a');
    sleep_or_key(1);
    EXPECT_GE(virtual_clock.slept_ms, 1000);
    EXPECT_EQ(read_key(), "a");
}

TEST_F(ClockTest, PendingErrorMakesTheWaitReturnAtOnce) {
    raise_error(53);
    sleep_or_key(0);
    EXPECT_EQ(virtual_clock.slept_ms, 0);
}

TEST_F(ClockTest, PauseKeyHoldsTheWaitUntilTheNextKey) {
    int sleeps = 0;
    virtual_clock.on_sleep = [&](int) {
        ++sleeps;
        if (sleeps == 3) press(key_pause);
        if (sleeps == 200) {
            EXPECT_EQ(host_state.paused.load(), 1); // held inside the checkpoint
            press('q');
        }
    };
    sleep_or_key(0);
    EXPECT_EQ(sleeps, 200);
    EXPECT_EQ(host_state.paused.load(), 0);
    EXPECT_EQ(read_key(), ""); // the resuming key is consumed
}

// The one way to wait, on the real clock: another thread's wake ends it once the condition holds;
// a wake with nothing changed does not; the deadline ends it otherwise.
TEST_F(ClockTest, WaitEndsWhenWokenWithItsConditionOrAtItsDeadline) {
    remove_virtual_clock();
    Waiter waiter{{false}, 0};
    static std::atomic<bool> ready;
    ready.store(false);
    std::thread other([&] {
        wake(waiter); // nothing changed yet: the wait goes on
        ready.store(true);
        wake(waiter);
    });
    // A lost wake leaves the wait to its deadline, where it returns true all the same (the
    // condition holds by then): only returning before the deadline shows the wake arrived.
    std::int64_t far = ms_clock() + 60000;
    EXPECT_TRUE(wait_until(waiter, far, [] { return ready.load(); }));
    EXPECT_LT(ms_clock(), far) << "the wake was lost: the wait ran to its deadline";
    other.join();

    std::int64_t deadline = ms_clock() + 30;
    EXPECT_FALSE(wait_until(waiter, deadline, [] { return false; }));
    EXPECT_GE(ms_clock(), deadline);
    // A condition that already holds returns at once, whatever the deadline.
    EXPECT_TRUE(wait_until(waiter, no_deadline, [] { return true; }));
}

// Under the virtual clock a wait sleeps in steps, so a test's hook makes things happen and
// the deadline is met to the millisecond.
TEST_F(ClockTest, RealClockIsMonotonicMilliseconds) {
    remove_virtual_clock();
    std::int64_t a = ms_clock();
    sleep_ms(20);
    std::int64_t b = ms_clock();
    EXPECT_GE(b - a, 20);
    // Milliseconds, not a finer unit: 20 ms slept is not 20,000 counts, however slow the machine.
    EXPECT_LT(b - a, 10000);
}

} // namespace
