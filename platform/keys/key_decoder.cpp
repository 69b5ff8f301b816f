// What a terminal sends for each key, turned into the key codes the desktop hands the port.
#include "platform/keys/key_decoder.h"
#include "core/seam/facts.h"

#include <climits>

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

// The key a CSI sequence's final byte and first parameter name; code 0 when none. fields: how many
// parameters the sequence had, so that a bare final (urxvt's Shift+arrows) is told from a report.
TerminalKey csi_key(char final, int first, int fields) {
    switch (final) {
    case 'A': return {key_up_arrow};
    case 'B': return {key_down_arrow};
    case 'C': return {key_right_arrow};
    case 'D': return {key_left_arrow};
    case 'E': return {key_keypad_centre}; // keypad 5 with Num Lock off
    case 'H': return {key_home};
    case 'F': return {key_end};
    case 'Z': return {9, true};
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return {function_key(final - 'P' + 1)};
    // rxvt-unicode's Shift+arrows, bare: with parameters these are reports (device attributes).
    case 'a': return fields == 0 ? TerminalKey{key_up_arrow, true} : TerminalKey{};
    case 'b': return fields == 0 ? TerminalKey{key_down_arrow, true} : TerminalKey{};
    case 'c': return fields == 0 ? TerminalKey{key_right_arrow, true} : TerminalKey{};
    case 'd': return fields == 0 ? TerminalKey{key_left_arrow, true} : TerminalKey{};
    // st's Insert (a mode set in form, a key only as 4), Shift+Insert, Ctrl+Insert and Ctrl+Delete.
    case 'h': return fields == 1 && first == 4 ? TerminalKey{key_insert} : TerminalKey{};
    case 'l': return fields == 1 && first == 4 ? TerminalKey{key_insert, true} : TerminalKey{};
    case 'L': return fields == 0 ? TerminalKey{key_insert, false, true} : TerminalKey{};
    case 'M': return fields == 0 ? TerminalKey{key_delete, false, true} : TerminalKey{};
    // rxvt-unicode ends the keys of '~' with '^' for Ctrl, '$' for Shift and '@' for both.
    case '^':
    case '$':
    case '@':
    case '~': {
        TerminalKey key;
        switch (first) {
        case 1:
        case 7: key = {key_home}; break;
        case 2: key = {key_insert}; break;
        case 3: key = {key_delete}; break;
        case 4:
        case 8: key = {key_end}; break;
        case 5: key = {key_page_up}; break;
        case 6: key = {key_page_down}; break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: key = {function_key(first - 10)}; break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: key = {function_key(first - 11)}; break;
        case 23: key = {function_key(11)}; break;
        case 24: key = {function_key(12)}; break;
        // rxvt-unicode's Shift+F3 to Shift+F10 (its Shift+F1 and F2 are F11 and F12 as xterm's).
        case 25:
        case 26: key = {function_key(first - 22), true}; break;
        case 28:
        case 29: key = {function_key(first - 23), true}; break;
        case 31:
        case 32:
        case 33:
        case 34: key = {function_key(first - 24), true}; break;
        default: return {};
        }
        key.shift = key.shift || final == '$' || final == '@';
        key.ctrl = final == '^' || final == '@';
        return key;
    }
    default: return {};
    }
}

// The key of Esc O and its final byte: the cursor and function keys, the keypad in its keypad
// mode (the digits and signs printed on it), rxvt-unicode's Ctrl+arrows; code 0 for any other byte,
// which then is no part of the sequence.
TerminalKey ss3_key(std::uint8_t final) {
    if (final >= 'p' && final <= 'y') return {std::uint32_t('0' + final - 'p')};
    switch (final) {
    case 'M': return {13};
    case 'j': return {'*'};
    case 'k': return {'+'};
    case 'l': return {','};
    case 'm': return {'-'};
    case 'n': return {'.'};
    case 'o': return {'/'};
    case 'X': return {'='};
    case 'a': return {key_up_arrow, false, true};
    case 'b': return {key_down_arrow, false, true};
    case 'c': return {key_right_arrow, false, true};
    case 'd': return {key_left_arrow, false, true};
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'H':
    case 'F':
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return csi_key(char(final), 1, 0);
    default: return {};
    }
}

// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot start one (C0 and C1
// start only overlong forms, F5 and above only what is past U+10FFFF).
int utf8_length(std::uint8_t b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Whether the second byte may follow the lead: it continues it, and the two do not begin an
// overlong form, a surrogate or a character past U+10FFFF.
bool utf8_second(std::uint8_t lead, std::uint8_t second) {
    if ((second & 0xC0) != 0x80) return false;
    switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second < 0xA0;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second < 0x90;
    default: return true;
    }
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
    // A lead byte whose sequence is broken by a byte that does not continue it (or begins a form
    // no character has) types nothing, and that byte is read for itself.
    if (n > 1 && in.size() > 1 && !utf8_second(b, std::uint8_t(in[1]))) n = 0;
    for (int i = 2; i < n && i < int(in.size()); ++i)
        if ((std::uint8_t(in[std::size_t(i)]) & 0xC0) != 0x80) n = 0;
    if (n == 0) {
        key = {};
        return 1;
    }
    if (int(in.size()) < n) return 0;
    key = {unicode_glyph(utf8_value(in.substr(0, std::size_t(n))))};
    return std::size_t(n);
}

// No key's sequence is longer, or has more fields: past these a sequence is dropped as it arrives,
// never kept whole (these bytes come from anyone who can write to our input).
constexpr std::size_t longest_sequence = 64;
constexpr int most_fields = 16;

// A control sequence's parameters as read in one pass: the fields as numbers (0 when empty, as
// terminals leave a default out; digits only, any sub-parameters after ':' ignored).
struct Parameters {
    int values[most_fields] = {};
    int count = 0;           // fields seen; 0 when there were no parameter bytes at all
    bool well_formed = true; // no sign, marker, other byte or number past an int in any field
};

// A sequence after Esc: CSI (Esc [), SS3 (Esc O) or the Linux console's Esc [ [ letter. Returns the
// bytes it took from in (which starts at Esc), 0 when it is not complete yet. A sequence that has
// grown past the longest a key has is taken as far as it goes, and the decoder drops the rest.
std::size_t escape_sequence(KeyDecoder& decoder, std::string_view in, TerminalKey& key) {
    if (in.size() < 3) return 0;
    if (in[1] == 'O') {
        key = ss3_key(std::uint8_t(in[2]));
        if (key.code != 0) return 3;
        key = {'O', false, false, true}; // Alt+O, and the byte begins whatever follows
        return 2;
    }
    if (in[2] == '[') {
        if (in.size() < 4) return 0;
        key = in[3] >= 'A' && in[3] <= 'E' ? TerminalKey{function_key(in[3] - 'A' + 1)} : TerminalKey{};
        return 4;
    }
    Parameters p;
    bool in_sub = false, digits = false;
    std::size_t end = 2;
    for (; end < in.size(); ++end) {
        auto b = std::uint8_t(in[end]);
        if (b >= 0x40 && b <= 0x7E) break;
        // rxvt-unicode's Shift ends a key's one field of digits; after anything else '$' is an
        // intermediate byte (a mode report's).
        if (b == '$' && p.count == 1 && digits && p.well_formed) break;
        if (b < 0x20 || b >= 0x7F) { // not a sequence after all: the byte is read for itself
            key = {};
            return end;
        }
        if (b >= '0' && b <= '9') {
            if (p.count == 0) p.count = 1;
            if (!in_sub) {
                int& v = p.values[p.count - 1];
                if (v > (INT_MAX - (b - '0')) / 10)
                    p.well_formed = false;
                else
                    v = v * 10 + (b - '0');
                digits = true;
            }
        } else if (b == ';') {
            if (p.count == 0) p.count = 1;
            if (p.count == most_fields)
                p.well_formed = false;
            else
                ++p.count;
            in_sub = false;
            digits = false;
        } else if (b == ':') {
            if (p.count == 0) p.count = 1;
            in_sub = true;
        } else {
            p.well_formed = false; // a private marker, a sign, an intermediate byte
        }
        if (end + 1 >= longest_sequence) {
            decoder.dropping = true;
            key = {};
            return end + 1;
        }
    }
    if (end == in.size()) return 0;
    auto final = char(in[end]);
    int first = p.values[0] == 0 ? 1 : p.values[0];
    int modifier = p.count >= 2 ? p.values[1] : 0;
    key = p.well_formed && modifier <= 16 ? csi_key(final, first, p.count) : TerminalKey{};
    if (key.code != 0) add_modifiers(key, modifier);
    return end + 1;
}

// The rest of a sequence too long to be a key, up to its final byte: dropped. A byte that cannot
// be in a sequence ends it too, and is read for itself.
std::size_t drop_sequence(KeyDecoder& decoder, std::string_view in) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto b = std::uint8_t(in[i]);
        if (b >= 0x40 && b <= 0x7E) {
            decoder.dropping = false;
            return i + 1;
        }
        if (b < 0x20 || b >= 0x7F) {
            decoder.dropping = false;
            return i;
        }
    }
    return in.size();
}

} // namespace

std::size_t decode_keys(KeyDecoder& decoder, std::string_view input, bool flush,
                        std::vector<TerminalKey>& out) {
    std::size_t used = 0;
    while (used < input.size()) {
        std::string_view in = input.substr(used);
        if (decoder.dropping) {
            used += drop_sequence(decoder, in);
            continue;
        }
        bool matched = false, partial = false;
        for (const auto& [sequence, key] : decoder.named) {
            if (in[0] != 27) break; // every name begins with Esc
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
            took = escape_sequence(decoder, in, key);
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
    auto down = [](std::uint32_t code) { port_event({.kind = EventKind::key_down, .code = code}); };
    auto up = [](std::uint32_t code) { port_event({.kind = EventKind::key_up, .code = code}); };
    if (key.alt) down(key_left_alt);
    if (key.ctrl) down(key_left_ctrl);
    if (key.shift) down(key_left_shift);
    down(key.code); // Alt+Enter's full-screen step means nothing without a window
    up(key.code);
    if (key.shift) up(key_left_shift);
    if (key.ctrl) up(key_left_ctrl);
    if (key.alt) up(key_left_alt);
}
