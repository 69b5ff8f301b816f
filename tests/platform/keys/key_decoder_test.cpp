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
    std::size_t n = decode_keys(decoder, bytes, flush, keys);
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
        const KeyDecoder& d = *decoder;
        auto in_reads = [&](const std::vector<std::size_t>& cuts) {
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
