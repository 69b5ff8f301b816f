#include "core/console/keyboard.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "core/seam/port.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct KeyboardTest : ::testing::Test {
    void SetUp() override { reset_host(); }
};

TEST_F(KeyboardTest, KeyCodeTableRows) {
    struct Case {
        std::uint32_t code;
        std::initializer_list<std::uint32_t> held;
        int character, scan; // -1: nothing stored
    };
    const Case cases[] = {
        {'a', {}, 'a', 30},
        {'A', {key_left_shift}, 'A', 30},
        {'z', {key_right_ctrl}, 26, 44},
        {'A', {key_left_ctrl, key_left_shift}, 1, 30}, // Ctrl over Shift: the capital's control code
        {'Z', {key_right_ctrl}, 26, 44},
        {'a', {key_left_alt}, 0, 30},
        {'1', {key_left_alt}, 0, 120},
        {'0', {key_left_alt}, 0, 129},
        {'9', {key_left_alt}, 0, 128},
        {'^', {key_left_ctrl, key_left_shift}, 30, 7},
        {'/', {key_left_alt}, 0, 53}, // the layout's last key
        {'?', {key_left_alt}, 0, 53},
        {'2', {key_left_ctrl}, 0, 3},
        {'6', {key_left_ctrl}, 30, 7},
        {'5', {key_left_ctrl}, -1, -1},
        {'-', {key_left_ctrl}, 31, 12},
        {'-', {key_left_alt}, 0, 130},
        {'_', {key_left_alt}, 0, 130},
        {'=', {key_left_alt}, 0, 131},
        {'+', {key_left_alt}, 0, 131},
        {'!', {key_left_alt}, 0, 120},
        {')', {key_left_alt}, 0, 129},
        {'[', {key_left_ctrl}, 27, 26},
        {'|', {key_left_ctrl}, 28, 43},
        {'}', {key_left_ctrl}, 29, 27},
        {'@', {key_left_ctrl}, 0, 3},
        {';', {key_left_alt}, 0, 39},
        {'"', {}, '"', 40},
        {'<', {}, '<', 51},
        {8, {}, 8, 14},
        {8, {key_left_ctrl}, 127, 14},
        {8, {key_left_alt}, 0, 14},
        {9, {}, 9, 15},
        {9, {key_left_shift}, 0, 15},
        {9, {key_left_ctrl}, 0, 148},
        {9, {key_left_alt}, -1, -1},
        {13, {key_left_ctrl}, 10, 28},
        {27, {}, 27, 1},
        {27, {key_left_alt}, -1, -1},
        {32, {key_left_alt}, -1, -1},
        {0xE9, {}, 0xE9, 0},
        {0xFF, {}, 0xFF, 0}, // the last character code is a character too, not an extended key
        {3, {key_left_alt}, 3, 0},
        {0x4800, {}, 0, 72},
        {0x4800, {key_left_ctrl}, 0, 141},
        {0x5300, {}, 0, 83},
        {0x5300, {key_left_alt}, 0, 163},
        {0x3B00, {key_left_shift}, 0, 84},
        {0x3C00, {}, 0, 60},                // F2
        {0x3D00, {key_right_alt}, 0, 106},  // F3
        {0x3F00, {key_left_ctrl}, 0, 98},   // F5
        {0x4400, {key_right_shift}, 0, 93}, // F10
        {0xC5, {key_left_shift}, 0xC5, 0},  // a character above the ASCII codes stays one
        {0x4400, {key_left_alt}, 0, 113},
        {0x8500, {}, 0, 133},
        {0x8500, {key_left_alt}, 0, 139},
        {0x8500, {key_right_ctrl}, 0, 137},
        {0x8600, {key_left_ctrl}, 0, 138},
        {0x7700, {}, 0, 0x77}, // a key number without a row is stored as itself
    };
    for (const Case& c : cases) {
        std::string got = stored_key(c.code, c.held);
        std::string want = c.character < 0 ? "" : key_entry(c.character, c.scan);
        EXPECT_EQ(got, want) << "code " << c.code;
    }
}

// With Ctrl and Shift held, a gives Ctrl's character 1; adding Alt turns it into character 0.
// Shift alone leaves 'a' small, because the code sent in already carries the case.
TEST_F(KeyboardTest, ModifierPriorityIsAltThenCtrlThenShift) {
    EXPECT_EQ(stored_key('a', {key_left_shift, key_left_ctrl}), key_entry(1, 30));
    EXPECT_EQ(stored_key('a', {key_left_shift, key_left_ctrl, key_right_alt}), key_entry(0, 30));
    EXPECT_EQ(stored_key('a', {key_right_shift}), key_entry('a', 30));
}

TEST_F(KeyboardTest, TheBufferHoldsFifteenAndKeepsDoingSoAsItWraps) {
    // Presses sixteen keys in a row and reads back the first fifteen: a full buffer drops the new
    // key, not the oldest. It leaves the buffer empty, so it can run again after the loop has
    // moved eighty more keys through.
    auto fifteen_then_one_dropped = [](char first) {
        for (int i = 0; i < 16; ++i) press(std::uint8_t(first + i));
        for (int i = 0; i < 15; ++i) EXPECT_EQ(read_key(), std::string(1, char(first + i)));
        EXPECT_EQ(read_key(), "") << "the 16th was dropped";
    };
    fifteen_then_one_dropped('a');
    // Round and round the ring, a character and an extended key at a time, in order.
    for (int round = 0; round < 40; ++round) {
        press('x');
        press(0x4800);
        EXPECT_EQ(read_key(), "x");
        EXPECT_EQ(read_key(), key_entry(0, 72));
    }
    fifteen_then_one_dropped('A');
}

// The b finds the buffer full and is lost. One read frees one place, which c takes behind the
// fourteen remaining a's.
TEST_F(KeyboardTest, FullBufferStoresAgainAfterOneRead) {
    for (int i = 0; i < 15; ++i) press('a');
    press('b');
    EXPECT_EQ(read_key(), "a");
    press('c');
    for (int i = 0; i < 14; ++i) EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(read_key(), "c");
}

TEST_F(KeyboardTest, EveryPressSetsKeyPressedButReleasesDoNot) {
    key_down(key_left_shift);
    // Shift stores nothing in the buffer yet still sets the flag. Clearing it here lets the
    // release be judged by itself.
    EXPECT_EQ(key_pressed.exchange(0), 1u);
    EXPECT_EQ(read_key(), "");
    key_up(key_left_shift);
    EXPECT_EQ(key_pressed.load(), 0u);
}

// The key that ends a pause is used up by doing so, which is why the a never reaches the buffer.
TEST_F(KeyboardTest, PauseHoldsAndTheNextKeyResumesWithoutBeingStored) {
    press(key_pause);
    EXPECT_EQ(host_state.paused.load(), 1);
    EXPECT_EQ(host_state.event_pending.load(), 1);
    press('a');
    EXPECT_EQ(host_state.paused.load(), 0);
    EXPECT_EQ(read_key(), "");
    key_down(key_left_ctrl);
    key_down(key_num_lock_on); // Ctrl+Num Lock pauses too
    EXPECT_EQ(host_state.paused.load(), 1);
}

TEST_F(KeyboardTest, BreakRequestsTheEnd) {
    press(key_break);
    EXPECT_EQ(host_state.end_requested.load(), 1);
    EXPECT_EQ(read_key(), "");
    // end_requested is still set from the first Break and would make the second check pass by
    // itself.
    reset_host();
    key_down(key_right_ctrl);
    key_down(key_scroll_lock);
    EXPECT_EQ(host_state.end_requested.load(), 1);
}

// Ctrl+Pause is Break on every front end: Ctrl held, or the Pause's own event saying Ctrl was down
// (X11 sees the Pause before the Ctrl reaches the port). Pause alone holds the game.
TEST_F(KeyboardTest, CtrlPauseIsBreakHoweverTheCtrlIsKnown) {
    struct Case {
        const char* what;
        std::uint32_t held; // 0: none
        bool ctrl_down;
        bool ends, pauses;
    };
    const Case cases[] = {
        {"Pause alone", 0, false, false, true},
        {"Pause with the left Ctrl held", key_left_ctrl, false, true, false},
        {"Pause with the right Ctrl held", key_right_ctrl, false, true, false},
        {"Pause whose event says Ctrl was down", 0, true, true, false},
        {"Pause with Shift held", key_left_shift, false, false, true},
    };
    for (const Case& c : cases) {
        reset_host();
        if (c.held) key_down(c.held);
        key_down(key_pause, c.ctrl_down);
        EXPECT_EQ(host_state.end_requested.load() != 0, c.ends) << c.what;
        // Only the paused_by_key bit is tested, so a pause held for some other reason wouldn't
        // count.
        EXPECT_EQ((host_state.paused.load() & paused_by_key) != 0, c.pauses) << c.what;
        // The release arrives as Pause even where the press was taken as Break, so it must let go
        // of both, or Break would stay held.
        key_up(key_pause);
        EXPECT_FALSE(key_is_held(key_break) || key_is_held(key_pause))
            << c.what << ": the key let go is still held";
    }
}

TEST_F(KeyboardTest, AltEnterCyclesFullScreenAndStoresNothing) {
    key_down(key_left_alt);
    const int expected[][2] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}};
    for (auto [mode, smooth] : expected) {
        EXPECT_TRUE(port_event({.kind = EventKind::key_down, .code = 13})); // as the window takes a key
        port_event({.kind = EventKind::key_up, .code = 13});
        View view;
        port_view(view, ViewForm::lines); // the mode comes with every view
        EXPECT_EQ(view.mode.full_screen, mode);
        EXPECT_EQ(view.mode.smooth, smooth != 0);
    }
    EXPECT_EQ(read_key(), "");
    port_event({.kind = EventKind::key_up, .code = key_left_alt});
    EXPECT_FALSE(port_event({.kind = EventKind::key_down, .code = 'a'}));
    EXPECT_EQ(read_key(), "a");
}

// Scroll Lock ends and Num Lock pauses only with Ctrl held; alone each is just a lock key.
TEST_F(KeyboardTest, TheLockKeysEndOrPauseOnlyWithCtrl) {
    struct Case {
        const char* what;
        std::uint32_t held; // 0: none
        std::uint32_t key;
        bool ends, pauses;
    };
    const Case cases[] = {
        {"Scroll Lock alone", 0, key_scroll_lock, false, false},
        {"Scroll Lock with Shift", key_left_shift, key_scroll_lock, false, false},
        {"Ctrl+Scroll Lock", key_left_ctrl, key_scroll_lock, true, false},
        {"Num Lock alone", 0, key_num_lock_on, false, false},
        {"Num Lock with Alt", key_left_alt, key_num_lock_on, false, false},
        {"Ctrl+Num Lock", key_right_ctrl, key_num_lock_on, false, true},
    };
    for (const Case& c : cases) {
        reset_host();
        if (c.held) key_down(c.held);
        key_down(c.key);
        EXPECT_EQ(host_state.end_requested.load() != 0, c.ends) << c.what;
        EXPECT_EQ((host_state.paused.load() & paused_by_key) != 0, c.pauses) << c.what;
        if (c.pauses) continue;
        press('a'); // not taken as the key that resumes
        EXPECT_FALSE(read_key().empty()) << c.what << ": the next key was not stored";
    }
}

// Away from the window, the keys let go there are never seen: losing the focus lets go of every
// held key but the locks, and gaining it takes the modifiers as they are then.
TEST_F(KeyboardTest, TheFocusLetsGoOfKeysAndTakesTheModifiersAfresh) {
    KeyboardState locks{};
    locks.caps_lock_on = true;
    locks.num_lock_on = true;
    locks.scroll_lock_on = true;
    port_event({.kind = EventKind::locks, .keyboard = locks});
    key_down(key_left_alt);
    key_down(key_right_ctrl);
    key_down(key_left_shift);
    key_down('q');
    port_event({.kind = EventKind::focus_lost});
    EXPECT_EQ(held_keys_now(),
              (std::vector<std::uint32_t>{key_scroll_lock_on, key_caps_lock_on, key_num_lock_on}));
    while (!read_key().empty()) {
    }
    press('a');
    EXPECT_EQ(read_key(), "a") << "no modifier left held";

    using Down = bool KeyboardState::*;
    struct Case {
        const char* what;
        std::initializer_list<Down> down;
        std::uint32_t code; // pressed after the focus comes back (Shift changes only Tab and the F-keys)
        std::string stored; // what it stores
    };
    const Case cases[] = {
        {"nothing held", {}, 'a', key_entry('a', 30)},
        {"nothing held", {}, 9, key_entry(9, 15)},
        {"left Shift", {&KeyboardState::left_shift}, 9, key_entry(0, 15)},
        {"right Shift", {&KeyboardState::right_shift}, 0x3B00, key_entry(0, 84)}, // F1
        {"right Ctrl", {&KeyboardState::right_ctrl}, 'a', key_entry(1, 30)},
        {"left Ctrl", {&KeyboardState::left_ctrl}, 'a', key_entry(1, 30)},
        {"right Alt", {&KeyboardState::right_alt}, 'a', key_entry(0, 30)},
        {"left Alt and right Shift",
         {&KeyboardState::left_alt, &KeyboardState::right_shift},
         'a',
         key_entry(0, 30)},
    };
    for (const Case& c : cases) {
        key_down(key_left_ctrl); // held before the focus went: let go of while away
        port_event({.kind = EventKind::focus_lost});
        KeyboardState now{};
        for (Down d : c.down) now.*d = true;
        port_event({.kind = EventKind::focus_gained, .keyboard = now});
        press(c.code);
        EXPECT_EQ(read_key(), c.stored) << c.what << ", key " << c.code;
        EXPECT_TRUE(key_is_held(key_caps_lock_on)) << c.what << ": the lock was let go";
    }
}

// Repeated presses of a held key keep one entry, so a single release clears it, and a second
// release does nothing.
TEST_F(KeyboardTest, HeldKeysHaveNoDuplicates) {
    key_down(key_left_shift);
    key_down(key_left_shift);
    EXPECT_EQ(held_keys_now(), std::vector<std::uint32_t>{key_left_shift});
    key_up(key_left_shift);
    key_up(key_left_shift);
    EXPECT_TRUE(held_keys_now().empty());
}

// The locks and modifiers are listed in a fixed order, not the one in which the state was set, and
// the comparison depends on it. Whatever the filling does, no key may be left waiting for the
// program.
TEST_F(KeyboardTest, StartUpFillingReadsLocksAndModifiersThenEmptiesTheBuffer) {
    KeyboardState state{};
    state.scroll_lock_on = true;
    state.caps_lock_on = true;
    state.left_shift = true;
    fill_held_keys(state);
    EXPECT_EQ(held_keys_now(),
              (std::vector<std::uint32_t>{key_scroll_lock_on, key_left_shift, key_caps_lock_on}));
    EXPECT_FALSE(key_waiting()) << "the buffer is empty";
}

TEST_F(KeyboardTest, SyncLockKeysTurningOnCountsAsAPressTurningOffDoesNot) {
    KeyboardState state{};
    state.caps_lock_on = true;
    program_wakeup.nudged.store(false);
    sync_lock_keys(state);
    EXPECT_EQ(key_pressed.exchange(0), 1u);
    EXPECT_TRUE(program_wakeup.nudged.load()) << "a program waiting for a key is woken by the press";
    EXPECT_TRUE(key_is_held(key_caps_lock_on));
    sync_lock_keys(state); // no change, no press
    EXPECT_EQ(key_pressed.load(), 0u);
    state.caps_lock_on = false;
    state.scroll_lock_on = true;
    sync_lock_keys(state);
    EXPECT_EQ(key_pressed.load(), 0u);
    EXPECT_EQ(held_keys_now(), (std::vector<std::uint32_t>{key_scroll_lock_on}));
    key_down(key_left_ctrl);
    state.num_lock_on = true;
    sync_lock_keys(state); // Num Lock on while Ctrl is held pauses
    EXPECT_EQ(host_state.paused.load(), 1);
}

// A lock left on stays held through every sync after it: a Scroll Lock toggled (or any other
// sync) while Caps Lock or Num Lock is on is no key, so it ends no wait for one.
TEST_F(KeyboardTest, ALockLeftOnIsPressedOnceHoweverOftenTheLocksAreSynced) {
    struct Case {
        const char* what;
        bool KeyboardState::*lock;
        std::uint32_t code;
    };
    for (const Case& c : {Case{"Caps Lock", &KeyboardState::caps_lock_on, key_caps_lock_on},
                          Case{"Num Lock", &KeyboardState::num_lock_on, key_num_lock_on}}) {
        reset_keyboard();
        KeyboardState state{};
        state.*c.lock = true;
        sync_lock_keys(state);
        EXPECT_EQ(key_pressed.exchange(0), 1u) << c.what << " turned on";
        for (int round = 0; round < 4; ++round) {
            state.scroll_lock_on = !state.scroll_lock_on;
            sync_lock_keys(state);
            EXPECT_TRUE(key_is_held(c.code)) << c.what << ", sync " << round;
            EXPECT_EQ(key_pressed.load(), 0u) << c.what << ", sync " << round;
        }
    }
}

// The pending error only hides the key: it stays in the buffer and is read once the error is
// cleared.
TEST_F(KeyboardTest, ReadKeyIsEmptyWhileAnErrorIsPending) {
    press('a');
    host_state.pending_error = 53;
    EXPECT_EQ(read_key(), "");
    host_state.pending_error = 0;
    EXPECT_EQ(read_key(), "a");
}

} // namespace
