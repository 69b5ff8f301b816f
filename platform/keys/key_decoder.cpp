// What a terminal sends for each key, turned into the key codes the desktop hands the port.
#include "platform/keys/key_decoder.h"
#include "core/seam/facts.h"

#include <charconv>
#include <optional>

namespace {

// A control byte as the key a person pressed for it.
TerminalKey control_key(std::uint8_t byte) {
    switch (byte) {
    case 3: return {key_break};  // Ctrl+C: the orderly end, as Ctrl+Break
    case 19: return {key_pause}; // Ctrl+S: holds as Pause does, as terminals' users expect
    case 26: return {key_suspend};
    case 8:
    case 127: return {8};
    case 9: return {9};
    case 13: return {13};
    case 27: return {27};
    case 0: return {'@', false, true};
    case 28: return {'\\', false, true};
    case 29: return {']', false, true};
    case 30: return {'^', false, true};
    case 31: return {'-', false, true};
    default: return {std::uint32_t('a' + byte - 1), false, true};
    }
}

void add_modifiers(TerminalKey& key, int parameter) {
    // xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
    int bits = parameter - 1;
    if (bits <= 0) return;
    key.shift = key.shift || (bits & 1);
    key.alt = key.alt || (bits & 2);
    key.ctrl = key.ctrl || (bits & 4);
}

// The key a CSI sequence's final byte and first parameter name; code 0 when none.
TerminalKey csi_key(char final, int first) {
    switch (final) {
    case 'A': return {key_up_arrow};
    case 'B': return {key_down_arrow};
    case 'C': return {key_right_arrow};
    case 'D': return {key_left_arrow};
    case 'H': return {key_home};
    case 'F': return {key_end};
    case 'Z': return {9, true};
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return {function_key(final - 'P' + 1)};
    case '~':
        switch (first) {
        case 1:
        case 7: return {key_home};
        case 2: return {key_insert};
        case 3: return {key_delete};
        case 4:
        case 8: return {key_end};
        case 5: return {key_page_up};
        case 6: return {key_page_down};
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return {function_key(first - 10)};
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return {function_key(first - 11)};
        case 23: return {function_key(11)};
        case 24: return {function_key(12)};
        default: return {};
        }
    default: return {};
    }
}

// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot start one.
int utf8_length(std::uint8_t b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

char32_t utf8_value(std::string_view s) {
    int n = int(s.size());
    char32_t c = std::uint8_t(s[0]) & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int i = 1; i < n; ++i) c = (c << 6) | (std::uint8_t(s[std::size_t(i)]) & 0x3F);
    return c;
}

// One key from the front of in (not starting with Esc). Returns the bytes it took, 0 when more must
// arrive first. A byte sequence that is no key is taken with code 0.
std::size_t plain_key(std::string_view in, TerminalKey& key, bool line_feed_is_enter) {
    auto b = std::uint8_t(in[0]);
    if (b == 10 && line_feed_is_enter) {
        key = {13};
        return 1;
    }
    if (b < 32 || b == 127) {
        key = control_key(b);
        return 1;
    }
    if (b < 127) {
        key = {b};
        return 1;
    }
    int n = utf8_length(b);
    // A lead byte whose sequence is broken by a byte that does not continue it types nothing, and
    // that byte is read for itself.
    for (int i = 1; i < n && i < int(in.size()); ++i)
        if ((std::uint8_t(in[std::size_t(i)]) & 0xC0) != 0x80) n = 0;
    if (n == 0) {
        key = {};
        return 1;
    }
    if (int(in.size()) < n) return 0;
    key = {unicode_glyph(utf8_value(in.substr(0, std::size_t(n))))};
    return std::size_t(n);
}

// Field n (from 0) of a sequence's parameters, split at ';'; none past the last.
std::optional<std::string_view> field_of(std::string_view parameters, std::size_t n) {
    for (; n > 0; --n) {
        std::size_t semicolon = parameters.find(';');
        if (semicolon == std::string_view::npos) return std::nullopt;
        parameters.remove_prefix(semicolon + 1);
    }
    return parameters.substr(0, parameters.find(';'));
}

// Field n as a number: 0 when empty or absent, as terminals leave a default out. Digits only, with
// any sub-parameters after ':' ignored; a sign, another byte or more than an int holds is no number,
// and a sequence with one is no key: these bytes come from anyone who can write to our input.
std::optional<int> parameter(std::string_view parameters, std::size_t n) {
    std::optional<std::string_view> field = field_of(parameters, n);
    if (!field) return 0;
    std::string_view digits = field->substr(0, field->find(':'));
    if (digits.empty()) return 0;
    int value = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || stop != digits.data() + digits.size() || digits[0] < '0' || digits[0] > '9')
        return std::nullopt;
    return value;
}

// A sequence after Esc: CSI (Esc [), SS3 (Esc O) or the Linux console's Esc [ [ letter. Returns the
// bytes it took from in (which starts at Esc), 0 when it is not complete yet.
std::size_t escape_sequence(std::string_view in, TerminalKey& key) {
    if (in.size() < 3) return 0;
    if (in[1] == 'O') {
        char final = in[2];
        key = final == 'M' ? TerminalKey{13} : csi_key(final, 1);
        return 3;
    }
    if (in[2] == '[') {
        if (in.size() < 4) return 0;
        key = in[3] >= 'A' && in[3] <= 'E' ? TerminalKey{function_key(in[3] - 'A' + 1)} : TerminalKey{};
        return 4;
    }
    // Parameters and intermediates up to the final byte (0x40 to 0x7E).
    std::size_t end = 2;
    while (end < in.size() && (std::uint8_t(in[end]) < 0x40 || std::uint8_t(in[end]) > 0x7E)) {
        if (std::uint8_t(in[end]) < 0x20) { // not a sequence after all
            key = {};
            return end;
        }
        ++end;
    }
    if (end == in.size()) return 0;
    std::string_view parameters = in.substr(2, end - 2);
    std::optional<int> first = parameter(parameters, 0);
    std::optional<int> modifier = parameter(parameters, 1);
    bool well_formed = first && modifier && *modifier <= 16;
    for (std::size_t field = 2; well_formed && field_of(parameters, field); ++field)
        well_formed = parameter(parameters, field).has_value();
    key = well_formed ? csi_key(in[end], *first == 0 ? 1 : *first) : TerminalKey{};
    if (key.code != 0) add_modifiers(key, *modifier);
    return end + 1;
}

} // namespace

std::size_t decode_keys(const KeyDecoder& decoder, std::string_view input, bool flush,
                        std::vector<TerminalKey>& out) {
    std::size_t used = 0;
    while (used < input.size()) {
        std::string_view in = input.substr(used);
        bool matched = false, partial = false;
        for (const auto& [sequence, key] : decoder.named) {
            if (in.substr(0, sequence.size()) == sequence) {
                out.push_back(key);
                used += sequence.size();
                matched = true;
                break;
            }
            // The front of a named sequence waits for its rest, however the bytes were cut.
            partial = partial || (in.size() < sequence.size() && sequence.substr(0, in.size()) == in);
        }
        if (matched) continue;
        if (partial && !flush) break;
        TerminalKey key;
        std::size_t took = 0;
        if (in[0] != 27) {
            took = plain_key(in, key, decoder.line_feed_is_enter);
            if (took == 0) {
                if (!flush) break;
                took = in.size(); // a character cut short: nothing to type
                key = {};
            }
        } else if (in.size() >= 2 && (in[1] == '[' || in[1] == 'O')) {
            took = escape_sequence(in, key);
            if (took == 0) {
                if (!flush) break;
                key = {'[' == in[1] ? std::uint32_t('[') : std::uint32_t('O'), false, false, true};
                took = 2;
            }
        } else if (in.size() >= 2 && in[1] == 27) {
            key = {27}; // Esc Esc: Esc, and the second one begins whatever follows
            took = 1;
        } else if (in.size() >= 2) {
            // Esc and then a key: that key with Alt, as terminals send Alt.
            took = plain_key(in.substr(1), key, decoder.line_feed_is_enter);
            if (took == 0) {
                if (!flush) break;
                took = in.size() - 1;
                key = {};
            }
            key.alt = true;
            ++took;
        } else {
            if (!flush) break; // a lone Esc: the rest of a sequence may still be on its way
            key = {27};
            took = 1;
        }
        if (key.code != 0) out.push_back(key);
        used += took;
    }
    return used;
}

void press_terminal_key(const TerminalKey& key) {
    if (key.alt) port_key_down(key_left_alt);
    if (key.ctrl) port_key_down(key_left_ctrl);
    if (key.shift) port_key_down(key_left_shift);
    port_key_down(key.code); // Alt+Enter's full-screen step means nothing without a window
    port_key_up(key.code);
    if (key.shift) port_key_up(key_left_shift);
    if (key.ctrl) port_key_up(key_left_ctrl);
    if (key.alt) port_key_up(key_left_alt);
}
