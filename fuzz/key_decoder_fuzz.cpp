// The key decoder over any bytes: no crash or undefined behaviour, every byte taken once the escape
// wait is over, and the same keys however the bytes were cut between reads.
#include "fuzz_support.h"
#include "platform/keys/key_decoder.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Keys as comparable text.
std::string describe(const std::vector<TerminalKey>& keys) {
    std::string s;
    for (const TerminalKey& k : keys)
        s += std::to_string(k.code) + (k.shift ? "s" : "") + (k.ctrl ? "c" : "") + (k.alt ? "a" : "") + " ";
    return s;
}

// What a loop does: each read appended to what waits, whole keys taken from the front; at the end
// the escape wait passes and the rest is taken as it stands.
std::string decode_in_reads(KeyDecoder decoder, std::string_view bytes,
                            const std::vector<std::size_t>& cuts) {
    std::vector<TerminalKey> keys;
    std::string waiting;
    std::size_t from = 0;
    auto take = [&](bool flush) {
        std::size_t used = decode_keys(decoder, waiting, flush, keys);
        if (used > waiting.size()) fuzz::finding("took more bytes than it was given");
        waiting.erase(0, used);
    };
    for (std::size_t cut : cuts) {
        waiting.append(bytes.substr(from, cut - from));
        from = cut;
        take(false);
    }
    waiting.append(bytes.substr(from));
    take(false);
    take(true);
    if (!waiting.empty()) fuzz::finding("bytes left after the escape wait");
    for (const TerminalKey& k : keys)
        if (k.code == 0) fuzz::finding("a key with no code");
    return describe(keys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte: which terminal's names, and where the reads are cut.
    std::uint8_t choice = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    KeyDecoder decoder;
    decoder.line_feed_is_enter = choice & 1;
    if (choice & 2) { // the Linux console's and xterm's own names, as terminfo gives them
        decoder.named = {{"\x1b[[A", {function_key(1)}}, {"\x1b[[E", {function_key(5)}},
                         {"\x1bOP", {function_key(1)}},  {"\x1b[1~", {key_home}},
                         {"\x1b[4~", {key_end}},         {"\x1b[Z", {9, true}},
                         {"\x1bOH", {key_home}},         {"\x1b[24~", {function_key(12)}}};
    }
    std::string whole = decode_in_reads(decoder, bytes, {});
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < bytes.size(); ++i) every_byte.push_back(i);
    if (decode_in_reads(decoder, bytes, every_byte) != whole) fuzz::finding("a byte at a time differs");
    std::vector<std::size_t> some;
    unsigned step = (choice >> 2) + 1u;
    for (std::size_t i = step; i < bytes.size(); i += step + (i % 3)) some.push_back(i);
    if (decode_in_reads(decoder, bytes, some) != whole) fuzz::finding("reads cut elsewhere differ");
    return 0;
}
