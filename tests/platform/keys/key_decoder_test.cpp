#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* bytes;
    std::vector<TerminalKey> keys;
};

std::string describe(const std::vector<TerminalKey>& keys) {
    std::string s;
    for (const TerminalKey& k : keys)
        s += std::to_string(k.code) + (k.shift ? "+shift" : "") + (k.ctrl ? "+ctrl" : "") +
             (k.alt ? "+alt" : "") + " ";
    return s;
}

std::vector<TerminalKey> decode_all(const std::string& bytes, bool flush, std::size_t* used = nullptr,
                                    const KeyDecoder& decoder = KeyDecoder{}) {
    std::vector<TerminalKey> keys;
    KeyDecoder d = decoder;
    std::size_t n = decode_keys(d, bytes, flush, keys);
    if (used) *used = n;
    return keys;
}

// What terminals send (xterm, tmux, the Linux console), as the codes the desktop hands the port.
TEST(KeyDecoder, EachKeyAsTheDesktopsCode) {
    const Case cases[] = {
        {"a", {{'a'}}},
        {"Z", {{'Z'}}},
        {"\r", {{13}}},
        {"\t", {{9}}},
        {"\x7f", {{8}}},
        {"\b", {{8}}},
        {"\x1b[Z", {{9, true}}},
        {"\x03", {{key_break}}},
        {"\x13", {{key_pause}}},
        {"\x1a", {{key_suspend}}},
        {"\x01", {{'a', false, true}}},
        {"\x19", {{'y', false, true}}},
        {"\x1b[A", {{0x4800}}},
        {"\x1bOB", {{0x5000}}},
        {"\x1b[D", {{0x4B00}}},
        {"\x1b[C", {{0x4D00}}},
        {"\x1b[1;5A", {{0x4800, false, true}}},
        {"\x1b[1;3D", {{0x4B00, false, false, true}}},
        {"\x1b[H", {{0x4700}}},
        {"\x1b[F", {{0x4F00}}},
        {"\x1b[1~", {{0x4700}}},
        {"\x1b[4~", {{0x4F00}}},
        {"\x1b[2~", {{0x5200}}},
        {"\x1b[3~", {{0x5300}}},
        {"\x1b[5~", {{0x4900}}},
        {"\x1b[6~", {{0x5100}}},
        {"\x1bOP", {{0x3B00}}},
        {"\x1bOS", {{0x3E00}}},
        {"\x1b[[A", {{0x3B00}}},
        {"\x1b[15~", {{0x3F00}}},
        {"\x1b[21~", {{0x4400}}},
        {"\x1b[23~", {{0x8500}}},
        {"\x1b[24~", {{0x8600}}},
        {"\x1b[1;2P", {{0x3B00, true}}},
        {"\x1b[15;5~", {{0x3F00, false, true}}},
        {"\x1bOM", {{13}}},
        {"\x1bx", {{'x', false, false, true}}},
        {"\x1b\r", {{13, false, false, true}}},
        {"\x1b\x1b[A", {{27}, {0x4800}}},
        {"\xc3\xa9", {{0x82}}}, // é
        {"\xe2\x82\xac", {}},   // € has no place in code page 437
        {"\x1b[99x", {}},       // a sequence that names no key
        {"ab\x1b[Bc", {{'a'}, {'b'}, {0x5000}, {'c'}}},
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        std::vector<TerminalKey> keys = decode_all(c.bytes, false, &used);
        EXPECT_EQ(describe(keys), describe(c.keys))
            << "bytes: " << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

// A sequence cut between two reads waits for its rest; once the wait is over what arrived is taken
// as keys a person could have typed.
TEST(KeyDecoder, PartSequencesWaitUntilFlushed) {
    const Case cases[] = {
        {"\x1b", {{27}}},
        {"\x1b[", {{'[', false, false, true}}},
        {"\x1b[1;5", {{'[', false, false, true}, {'1'}, {';'}, {'5'}}},
        {"\x1bO", {{'O', false, false, true}}},
        {"\xc3", {}},
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        EXPECT_TRUE(decode_all(c.bytes, false, &used).empty())
            << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, 0u);
        std::vector<TerminalKey> keys = decode_all(c.bytes, true, &used);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size());
    }
    // The rest arriving completes it.
    EXPECT_EQ(describe(decode_all(std::string("\x1b[1;5") + "A", false)), describe({{0x4800, false, true}}));
}

// Bytes that are not UTF-8 type nothing, and never swallow the keys after them.
TEST(KeyDecoder, MalformedUtf8TypesNothingAndKeepsWhatFollows) {
    const Case cases[] = {
        {"\x80", {}}, // a continuation byte alone
        {"\xff", {}}, // no character starts with it
        {"\xc3"
         "a",
         {{'a'}}}, // a lead byte cut short by a plain key
        {"\xe2\x82"
         "x",
         {{'x'}}},              // three bytes promised, two sent
        {"\xc3\xa9", {{0x82}}}, // é, well formed, for contrast
        {"\x80\xc3\xa9", {{0x82}}},
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        std::vector<TerminalKey> keys = decode_all(c.bytes, false, &used);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(KeyDecoder, SequencesTheTerminalsDescriptionNamesComeFirst) {
    KeyDecoder decoder;
    decoder.named.emplace_back("\x1b[Q", TerminalKey{0x4400}); // a terminal whose F10 is Esc [ Q
    EXPECT_EQ(describe(decode_all("\x1b[Q", false, nullptr, decoder)), describe({{0x4400}}));
    EXPECT_EQ(describe(decode_all("\x1b[Q", false)), describe({{0x3C00}})); // F2 otherwise
}

// Parameters no terminal sends for a key: the sequence is no key, with no undefined behaviour on the
// way, and the keys around it are kept.
TEST(KeyDecoder, ParametersOutOfRangeMakeNoKeyAndKeepWhatFollows) {
    const Case cases[] = {
        {"\x1b[1;-2147483648Ab", {{'b'}}},
        {"\x1b[-1;5Ab", {{'b'}}},
        {"\x1b[99999999999999999999~b", {{'b'}}},
        {"\x1b[1;99999999999999999999Ab", {{'b'}}},
        {"\x1b[1;17Ab", {{'b'}}},   // no modifier past Shift, Alt, Ctrl and Meta
        {"\x1b[?1;2Ab", {{'b'}}},   // a private marker
        {"\x1b[1;5;-3Ab", {{'b'}}}, // a third field no number
        {"\x1b[+5~b", {{'b'}}},     // a sign is no digit
        {"a\x1b[1;2147483647A", {{'a'}}},
        {"\x1b[1;16A", {{0x4800, true, true, true}}},  // the largest modifier still a key
        {"\x1b[1;5:1A", {{0x4800, false, true}}},      // a sub-parameter (the key's event) is ignored
        {"\x1b[;5A", {{0x4800, false, true}}},         // an empty first field is the default
        {"\x1b[00000000000000000000015~", {{0x3F00}}}, // leading zeros are still the number
        {"\x1b[200~ab\x1b[201~", {{'a'}, {'b'}}},      // bracketed paste: the text alone
        {"\x1b[<0;10;5Mx", {{'x'}}},                   // an SGR mouse report
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        std::vector<TerminalKey> keys = decode_all(c.bytes, false, &used);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

// What real terminals send for keys beyond xterm's own, each with the terminal that sends it: every
// one is a key, so that "any key" moves the game on in any of them.
TEST(KeyDecoder, KeysOtherTerminalsSend) {
    struct Sent {
        const char* terminal;
        const char* bytes;
        TerminalKey key;
    };
    const Sent cases[] = {
        {"st: Insert", "\x1b[4h", {key_insert}},
        {"st: Shift+Insert", "\x1b[4l", {key_insert, true}},
        {"st: Ctrl+Insert", "\x1b[L", {key_insert, false, true}},
        {"st: Ctrl+Delete", "\x1b[M", {key_delete, false, true}},
        {"xterm, st, mlterm, VTE: keypad 5, Num Lock off", "\x1b[E", {key_keypad_centre}},
        {"xterm: keypad 5 in keypad mode, Num Lock off", "\x1bOE", {key_keypad_centre}},
        {"xterm: Ctrl+keypad 5", "\x1b[1;5E", {key_keypad_centre, false, true}},
        {"GNU screen: keypad 5", "\x1bOu", {'5'}},
        {"GNU screen: keypad 8", "\x1bOx", {'8'}},
        {"keypad mode: keypad 0", "\x1bOp", {'0'}},
        {"keypad mode: keypad 9", "\x1bOy", {'9'}},
        {"keypad mode: keypad *", "\x1bOj", {'*'}},
        {"keypad mode: keypad +", "\x1bOk", {'+'}},
        {"keypad mode: keypad -", "\x1bOm", {'-'}},
        {"keypad mode: keypad .", "\x1bOn", {'.'}},
        {"keypad mode: keypad /", "\x1bOo", {'/'}},
        {"rxvt-unicode: Ctrl+Up", "\x1bOa", {key_up_arrow, false, true}},
        {"rxvt-unicode: Ctrl+Down", "\x1bOb", {key_down_arrow, false, true}},
        {"rxvt-unicode: Ctrl+Right", "\x1bOc", {key_right_arrow, false, true}},
        {"rxvt-unicode: Ctrl+Left", "\x1bOd", {key_left_arrow, false, true}},
        {"rxvt-unicode: Shift+Up", "\x1b[a", {key_up_arrow, true}},
        {"rxvt-unicode: Shift+Right", "\x1b[c", {key_right_arrow, true}},
        {"rxvt-unicode: Ctrl+Home", "\x1b[7^", {key_home, false, true}},
        {"rxvt-unicode: Ctrl+Delete", "\x1b[3^", {key_delete, false, true}},
        {"rxvt-unicode: Shift+End", "\x1b[8$", {key_end, true}},
        {"rxvt-unicode: Ctrl+Shift+Page Up", "\x1b[5@", {key_page_up, true, true}},
        {"rxvt-unicode: Shift+F3", "\x1b[25~", {function_key(3), true}},
        {"rxvt-unicode: Shift+F9", "\x1b[33~", {function_key(9), true}},
        {"rxvt-unicode: Shift+F10", "\x1b[34~", {function_key(10), true}},
        {"rxvt-unicode: Ctrl+F2", "\x1b[12^", {function_key(2), false, true}},
        {"xterm: Ctrl+Up", "\x1b[1;5A", {key_up_arrow, false, true}},
    };
    for (const Sent& c : cases) {
        std::size_t used = 0;
        std::string bytes = std::string(c.bytes) + "z";
        EXPECT_EQ(describe(decode_all(bytes, false, &used)), describe({c.key, {'z'}})) << c.terminal;
        EXPECT_EQ(used, bytes.size()) << c.terminal;
    }
}

// What a terminal sends that is no key (a report, a mode set, a sequence no terminal sends for a
// key) is dropped whole: none of its bytes types anything, and what follows is kept.
TEST(KeyDecoder, ReportsAndModeSetsAreDroppedWhole) {
    const Case cases[] = {
        {"\x1b[?1;2cz", {{'z'}}},      // device attributes
        {"\x1b[>41;351;0cz", {{'z'}}}, // secondary device attributes
        {"\x1b[?1h"
         "z",
         {{'z'}}},                    // a private mode set
        {"\x1b[20hz", {{'z'}}},       // a mode set that is no terminal's key
        {"\x1b[?2004;1$yz", {{'z'}}}, // a mode report
        {"\x1b[4;1$yz", {{'z'}}},     // a mode report of a mode with no marker
        {"\x1b[2;3a"
         "z",
         {{'z'}}}, // urxvt's Shift+arrows carry no parameters
        {"\x1b[5cz", {{'z'}}},
        {"\x1b[0nz", {{'z'}}}, // a status report
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        std::vector<TerminalKey> keys = decode_all(c.bytes, false, &used);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

// Esc O takes a third byte only when it is one of its own finals; otherwise Esc O was Alt+O and
// the byte begins whatever follows (an arrow, here).
TEST(KeyDecoder, EscOTakesOnlyItsOwnFinals) {
    const Case cases[] = {
        {"\x1bO\x1b[A", {{'O', false, false, true}, {key_up_arrow}}},
        {"\x1bO"
         "1z",
         {{'O', false, false, true}, {'1'}, {'z'}}},
        {"\x1bO\xc3\xa9", {{'O', false, false, true}, {0x82}}},
        {"\x1bO\r", {{'O', false, false, true}, {13}}},
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        std::vector<TerminalKey> keys = decode_all(c.bytes, false, &used);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

// A byte of 0x80 or above is no part of a control sequence: the sequence is broken and makes no
// key, and the byte is read for itself. Overlong and out-of-range UTF-8 types nothing.
TEST(KeyDecoder, HighBytesInSequencesAndOverlongUtf8MakeNoKey) {
    const Case cases[] = {
        {"\x1b[1:\x80"
         "A",
         {{'A'}}}, // after a sub-parameter's colon
        {"\x1b[1;5:\xff"
         "A",
         {{'A'}}},
        {"\x1b[\xc3\xa9"
         "A",
         {{0x82}, {'A'}}}, // a character inside: the sequence broken before it
        {"\x1b[1\xe2\x82\xac~", {{'~'}}},
        {"\xc1\x81", {}},               // overlong 'A'
        {"\xc0\x80z", {{'z'}}},         // overlong NUL
        {"\xe0\x81\x81z", {{'z'}}},     // overlong in three bytes
        {"\xf0\x81\x81\x81z", {{'z'}}}, // overlong in four bytes
        {"\xed\xa0\x80z", {{'z'}}},     // a surrogate
        {"\xf4\x90\x80\x80z", {{'z'}}}, // past U+10FFFF
        {"\xe0\xa0\x80z", {{'z'}}},     // the first three-byte character: none in code page 437
        {"\xc2\xa0z", {{0xFF}, {'z'}}}, // no-break space, the least two-byte one, for contrast
    };
    for (const Case& c : cases) {
        std::size_t used = 0;
        std::vector<TerminalKey> keys = decode_all(c.bytes, false, &used);
        EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

// A sequence longer than any key's, or with more fields than any key's, is dropped whole however
// long it goes on and however it arrives; the keys after it are kept.
TEST(KeyDecoder, OverlongSequencesAreDroppedWholeAsTheyArrive) {
    for (std::size_t length : {100u, 5000u, 200000u}) {
        for (char filler : {';', '1', ' '}) {
            std::string stream = "a\x1b[" + std::string(length, filler) + "Ab\x1b[A";
            KeyDecoder decoder;
            std::vector<TerminalKey> keys;
            std::string waiting;
            std::size_t most_waiting = 0;
            for (std::size_t from = 0; from < stream.size(); from += 4096) {
                waiting += stream.substr(from, 4096);
                waiting.erase(0, decode_keys(decoder, waiting, false, keys));
                most_waiting = std::max(most_waiting, waiting.size());
            }
            EXPECT_EQ(describe(keys), describe({{'a'}, {'b'}, {key_up_arrow}})) << length << " of " << filler;
            EXPECT_TRUE(waiting.empty());
            EXPECT_LT(most_waiting, 4096u) << "what waits for the rest is bounded";
        }
    }
    // More fields than a key has, in few bytes.
    EXPECT_EQ(describe(decode_all("\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1~z", false)),
              describe({{'z'}}));
}

// A loop reads whatever has arrived: the keys must not depend on where one read ended and the next
// began, as long as no escape wait passed between them.
TEST(KeyDecoder, TheSameKeysHoweverTheStreamIsSplit) {
    const std::string stream =
        "ab\x1b[A\x1bOP\x1b[15;5~\xc3\xa9\x1b[[B\x1b\x1b[1;3D\x1bx\x1b[200~q\x1b[201~"
        "\x1b[1;-2147483648Az\xe2\x82\xac\x1b[<0;1;2M\r\x7f\x03\x1b[Q\x1b[99999999999~y";
    KeyDecoder terminfo; // a terminal whose F10 is Esc [ Q, and a longer name sharing a front with it
    terminfo.named.emplace_back("\x1b[Q", TerminalKey{0x4400});
    terminfo.named.emplace_back("\x1b[[B", TerminalKey{function_key(12)});
    const KeyDecoder plain;
    for (const KeyDecoder* decoder : {static_cast<const KeyDecoder*>(&terminfo), &plain}) {
        auto in_reads = [&](const std::vector<std::size_t>& cuts) {
            KeyDecoder d = *decoder; // what a read leaves of a sequence goes on to the next
            std::vector<TerminalKey> keys;
            std::string waiting;
            std::size_t from = 0;
            for (std::size_t cut : cuts) {
                waiting += stream.substr(from, cut - from);
                from = cut;
                waiting.erase(0, decode_keys(d, waiting, false, keys));
            }
            waiting += stream.substr(from);
            waiting.erase(0, decode_keys(d, waiting, false, keys));
            waiting.erase(0, decode_keys(d, waiting, true, keys));
            EXPECT_TRUE(waiting.empty());
            return describe(keys);
        };
        std::string whole = in_reads({});
        EXPECT_NE(whole.find(std::to_string(key_up_arrow)), std::string::npos); // it did decode keys
        for (std::size_t cut = 1; cut < stream.size(); ++cut)
            EXPECT_EQ(in_reads({cut}), whole) << "cut at byte " << cut;
        std::vector<std::size_t> every;
        for (std::size_t cut = 1; cut < stream.size(); ++cut) every.push_back(cut);
        EXPECT_EQ(in_reads(every), whole) << "a byte at a time";
    }
}

} // namespace
