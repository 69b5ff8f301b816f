// What every front end knows before a frame, a key or a file: the page's size, the font, the
// palette, code page 437 as Unicode, the table's file name. Constant data, defined once in the core
// (core/console/font.cpp); the few lines here only read it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// The text page: 80 columns by 25 rows of 8 x 16 cells, a frame of page_width x page_height (640 x 400)
// pixels.
constexpr int text_columns = 80, text_rows = 25, cell_width = 8, cell_height = 16;
constexpr int page_width = text_columns * cell_width, page_height = text_rows * cell_height;
constexpr int text_cells = text_columns * text_rows;

// The table's file, in the data folder (the page: its storage).
constexpr const char* table_file_name = "numhisco.dat";

// 256 glyphs of 16 rows of 8 pixels, one byte a pixel: 0 background, 255 foreground.
extern const std::array<std::uint8_t, 32768> glyph_table_8x16;
inline const std::uint8_t* glyph_pixels(std::uint8_t code) {
    return &glyph_table_8x16[std::size_t(code) * 128];
}

// The 16 text colours as 0xAARRGGBB, by attribute index (foreground bits 8-11 of a cell, background
// 12-14).
extern const std::uint32_t text_palette[16];

// The Unicode character each glyph shows, by code: byte 0 (a blank cell) a space, 1 to 31 and 127
// the symbols the font draws for them, 255 a no-break space. All within 16 bits.
extern const char16_t unicode_of_glyph[256 + 1];
inline char32_t glyph_unicode(std::uint8_t code) { return unicode_of_glyph[code]; }

// A character typed as Unicode as the code page 437 byte whose glyph shows it; 0 when none does.
// Printable ASCII is itself (so ⌂ is typed as itself, not as 127).
inline std::uint8_t unicode_glyph(char32_t c) {
    if (c >= 32 && c < 127) return std::uint8_t(c);
    for (int code = 128; code < 256; ++code)
        if (unicode_of_glyph[code] == c) return std::uint8_t(code);
    return 0;
}

inline void append_utf8(std::string& out, char32_t c) {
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

// The glyph's character as UTF-8 in out (1 to 4 bytes, returned).
inline int glyph_utf8(std::uint8_t code, char* out) {
    std::string bytes;
    append_utf8(bytes, glyph_unicode(code));
    bytes.copy(out, bytes.size());
    return int(bytes.size());
}
