/*
 * Pins the random generator to exact states and draws, starting each test from a reset host. The
 * state is 24 bits wide and a draw is the new state divided by 2 to the 24th: 0xB49EC3 gives
 * 0.70554751. Seeding replaces the upper two bytes and keeps the low one, so the order of seeds
 * and draws matters.
 */
#include "core/console/random.h"
#include "core/runtime/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct RandomTest : ::testing::Test {
    void SetUp() override { reset_host(); }
};

TEST_F(RandomTest, FirstDrawFromTheStartState) {
    EXPECT_EQ(random_value(), 0x50000u);
    EXPECT_EQ(next_random(), 0.7055475115776062f);
    EXPECT_EQ(random_value(), 0xB49EC3u);
}

TEST_F(RandomTest, ReseedingWithTenOClockKeepsTheLowByteRunning) {
    struct Step {
        std::uint32_t seeded;
        float drawn;
        std::uint32_t after;
    };
    // The low byte of each seeded state is that of the state before it: 0x8FBC3 leads to 0xD4E1C3,
    // and 0xF3C57A to 0xD4E17A.
    const Step steps[] = {
        {0xD4E100, 0.0350915789604187f, 0x8FBC3},
        {0xD4E1C3, 0.9522320032119751f, 0xF3C57A},
        {0xD4E17A, 0.7319691777229309f, 0xBB6255},
    };
    for (const Step& s : steps) {
        seed_random(36000.0);
        EXPECT_EQ(random_value(), s.seeded);
        EXPECT_EQ(next_random(), s.drawn);
        EXPECT_EQ(random_value(), s.after);
    }
}

TEST_F(RandomTest, SeedingWithMidnightKeepsOnlyTheLowByte) {
    set_random_value(0xABCDEF);
    seed_random(0.0);
    EXPECT_EQ(random_value(), 0xEFu);
}

TEST_F(RandomTest, LowByteRunsThroughAllValuesAndDrawsStayBelowOne) {
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
        // The same time every round fixes the upper bytes, so 256 rounds cover all low bytes only
        // if none repeats.
        seed_random(1234.5);
        float r = next_random();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        seen[random_value() & 0xFF] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    set_random_value(0xFFFFFF);
    for (int i = 0; i < 100000; ++i) ASSERT_LT(next_random(), 1.0f);
}

TEST_F(RandomTest, PendingErrorFreezesTheGenerator) {
    raise_error(53);
    seed_random(36000.0);
    EXPECT_EQ(next_random(), 0.0f);
    EXPECT_EQ(random_value(), random_start_state);
}

} // namespace
