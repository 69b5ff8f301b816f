// The 8 x 16 code page 437 glyphs, the Unicode characters they show, and the 16-colour text palette.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// 256 glyphs of 16 rows of 8 pixels, one byte a pixel: 0 background, 255 foreground.
extern const std::array<std::uint8_t, 32768> glyph_table_8x16;
extern const std::uint32_t text_palette[16]; // 0xAARRGGBB

inline const std::uint8_t* glyph_pixels(std::uint8_t code) {
    return &glyph_table_8x16[std::size_t(code) * 128];
}

// The Unicode character a glyph shows: byte 0 (a blank cell) a space, 1 to 31 and 127 the symbols
// the font draws for them, 255 a no-break space.
char32_t glyph_unicode(std::uint8_t code);
// The code page 437 byte whose glyph shows the character; 0 when none does.
std::uint8_t unicode_glyph(char32_t c);
void append_utf8(std::string& out, char32_t c);
