// The 8 x 16 code page 437 glyphs and the 16-colour text palette.
#pragma once
#include <array>
#include <cstdint>

// 256 glyphs of 16 rows of 8 pixels, one byte a pixel: 0 background, 255 foreground.
extern const std::array<std::uint8_t, 32768> glyph_table_8x16;
extern const std::uint32_t text_palette[16]; // 0xAARRGGBB

inline const std::uint8_t* glyph_pixels(std::uint8_t code) {
    return &glyph_table_8x16[std::size_t(code) * 128];
}
