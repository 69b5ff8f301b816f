#include "core/console/font.h"

extern const std::uint8_t vga_font_rows[4096];

static std::array<std::uint8_t, 32768> expand_font() {
    std::array<std::uint8_t, 32768> table{};
    // Each font byte is one glyph row with its leftmost pixel in the top bit. Code 65 starts at
    // font row 65 * 16 = 1040, so its pixels start at 1040 * 8 = 8320.
    for (std::size_t row = 0; row < 4096; ++row)
        for (int bit = 0; bit < 8; ++bit)
            table[row * 8 + std::size_t(bit)] = (vga_font_rows[row] & (0x80 >> bit)) ? 255 : 0;
    return table;
}

const std::array<std::uint8_t, 32768> glyph_table_8x16 = expand_font();

// Index bits 1, 2 and 4 add blue, green and red, and 8 brightens. Index 6 breaks the pattern with
// a halved green, which makes it brown.
const std::uint32_t text_palette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Code page 437 in the order of its codes, row by row of 32 (all within 16 bits, which halves
// the table the page downloads).
const char16_t unicode_of_glyph[256 + 1] = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
                                           u" !\"#$%&'()*+,-./0123456789:;<=>?"
                                           u"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                           u"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
                                           u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                           u"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                           u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                           u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof(unicode_of_glyph) == 257 * sizeof(char16_t), "one character for each of the 256 codes");
