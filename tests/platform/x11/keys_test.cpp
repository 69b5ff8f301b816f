// FreeGLUT's keys as the codes the X11 platform hands to the port.
#include "core/console/keyboard.h"
#include "platform/x11/x11.h"
#include "test_support.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

// The keyboard is state shared by the whole process, so each test begins from a reset host.
struct X11KeysTest : ::testing::Test {
    void SetUp() override { reset_host(); }
};

TEST_F(X11KeysTest, CtrlLettersTurnBackIntoLetters) {
    struct Case {
        unsigned char c;
        int modifiers;
        std::uint32_t code;
    };
    // Ctrl with a letter arrives as the letter's place in the alphabet: 8 + 'a' - 1 is 'h', and
    // Shift makes it 'H'. The exception is 10, which becomes 13 and not 'j'. Without Ctrl, 8 stays
    // as it is, and 200 is outside the letters and passes unchanged.
    const Case cases[] = {{8, GLUT_ACTIVE_CTRL, 'h'},
                          {8, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, 'H'},
                          {10, GLUT_ACTIVE_CTRL, 13},
                          {13, GLUT_ACTIVE_CTRL, 'm'},
                          {8, 0, 8},
                          {127, 0, 0x5300},
                          {200, GLUT_ACTIVE_CTRL, 200}};
    for (const Case& c : cases) EXPECT_EQ(character_key_code(c.c, c.modifiers), c.code) << int(c.c);
    // Ctrl+H stores (8, 35), Ctrl+M (13, 50), Ctrl+I (9, 23).
    EXPECT_EQ(stored_key(character_key_code(8, GLUT_ACTIVE_CTRL), {key_left_ctrl}), key_entry(8, 35));
    // key_entry returns the character alone when it is not 0, so these lines compare one-byte
    // strings; the scan number is not part of the comparison.
    EXPECT_EQ(stored_key(character_key_code(13, GLUT_ACTIVE_CTRL), {key_left_ctrl}), key_entry(13, 50));
    EXPECT_EQ(stored_key(character_key_code(9, GLUT_ACTIVE_CTRL), {key_left_ctrl}), key_entry(9, 23));
}

TEST_F(X11KeysTest, SpecialKeysMapToInternalCodes) {
    // These codes carry the scan number in the high byte with a low byte of 0. F1 to F10 run from
    // 0x3B to 0x44, but F11 does not follow on: it is 0x85.
    EXPECT_EQ(special_key_code(GLUT_KEY_F1), 0x3B00u);
    EXPECT_EQ(special_key_code(GLUT_KEY_F10), 0x4400u);
    EXPECT_EQ(special_key_code(GLUT_KEY_F11), 0x8500u);
    EXPECT_EQ(special_key_code(GLUT_KEY_UP), 0x4800u);
    EXPECT_EQ(special_key_code(GLUT_KEY_INSERT), 0x5200u);
    EXPECT_EQ(special_key_code(GLUT_KEY_SHIFT_L), key_left_shift);
    EXPECT_EQ(special_key_code(GLUT_KEY_ALT_R), key_right_alt);
    // A key without a code gives 0.
    EXPECT_EQ(special_key_code(GLUT_KEY_NUM_LOCK), 0u);
}

} // namespace
