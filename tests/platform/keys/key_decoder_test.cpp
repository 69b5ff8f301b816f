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

} // namespace
