// Frames built straight from the font file, to compare the renderer and the window against.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct ReferenceFrame {
    int width = 640, height = 400;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(640 * 400, 0xFF000000);
};

inline const std::vector<unsigned char>& font_file() {
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in(std::string(NUMBERS_SOURCE_DIR) + "/data/vga-8x16.bin", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Draws text light grey on black from row and column (1-based), one character a cell.
inline void reference_text(ReferenceFrame& f, int row, int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto code = std::uint8_t(text[i]);
        int x0 = (column - 1 + int(i)) * 8, y0 = (row - 1) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = font_file()[code * 16 + y] & (0x80 >> x);
                f.pixels[std::size_t((y0 + y) * f.width + x0 + x)] = on ? 0xFFAAAAAA : 0xFF000000;
            }
    }
}

inline void reference_cursor(ReferenceFrame& f, int row, int column) {
    for (int x = 0; x < 8; ++x)
        f.pixels[std::size_t(((row - 1) * 16 + 14) * f.width + (column - 1) * 8 + x)] = 0xFFAAAAAA;
}
