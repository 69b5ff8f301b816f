// Code page 437 as the Unicode characters its glyphs show, and as ASCII where a terminal has
// nothing better.
#include "platform/terminal/terminal.h"

namespace {

// Byte 0 is a blank cell; 1 to 31 and 127 are the glyphs the VGA font draws for them.
constexpr char32_t unicode[256 + 1] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
                                      U" !\"#$%&'()*+,-./0123456789:;<=>?"
                                      U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                      U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
                                      U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                      U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                      U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                      U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// Stand-ins row by row as above: a letter without its accent, a line as - | +, a shade as #.
constexpr char ascii[256 + 1] = " @@****.o.o*****><|!PS_|^v><L-^v"
                                " !\"#$%&'()*+,-./0123456789:;<=>?"
                                "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                "`abcdefghijklmnopqrstuvwxyz{|}~^"
                                "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
                                "aiounNao?--24!<>###|+++++||+++++"
                                "++++-++++++++=+++++++++++++#####"
                                "aBGpSsutPOOd8pen=+><||-=o..Vn2# ";

static_assert(sizeof(ascii) == 257 && sizeof(unicode) == 257 * sizeof(char32_t),
              "one character for each of the 256 codes");

} // namespace

char32_t cp437_to_unicode(std::uint8_t code) { return unicode[code]; }

char cp437_to_ascii(std::uint8_t code) { return ascii[code]; }

std::uint8_t unicode_to_cp437(char32_t c) {
    if (c >= 32 && c < 127) return std::uint8_t(c);
    for (int code = 128; code < 256; ++code)
        if (unicode[code] == c) return std::uint8_t(code);
    return 0;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}
