#include "core/console/font.h"

extern const std::uint8_t vga_font_rows[4096];

static std::array<std::uint8_t, 32768> expand_font() {
    std::array<std::uint8_t, 32768> table{};
    for (std::size_t row = 0; row < 4096; ++row)
        for (int bit = 0; bit < 8; ++bit)
            table[row * 8 + std::size_t(bit)] = (vga_font_rows[row] & (0x80 >> bit)) ? 255 : 0;
    return table;
}

const std::array<std::uint8_t, 32768> glyph_table_8x16 = expand_font();

const std::uint32_t text_palette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};
