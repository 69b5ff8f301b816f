// Draws the program's icons at build time from the VGA font it embeds: the digits "1" to "4" of
// the game's hands in its light grey on black, scaled by whole pixels to each hicolor size.
#include "core/console/font.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <string>
#include <vector>

namespace {

constexpr int base = 16;
// Packed as 0xRRGGBB, the layout write_png takes apart; the 0 that fills the rest of the picture
// is black.
constexpr std::uint32_t ink = 0xAAAAAA;

// The 16 x 16 picture: "12" over "34", each glyph's 16 rows folded to 8 by taking every other row.
std::vector<std::uint32_t> base_picture() {
    std::vector<std::uint32_t> px(base * base, 0);
    const char digits[2][2] = {{'1', '2'}, {'3', '4'}};
    for (int gy = 0; gy < 2; ++gy)
        for (int gx = 0; gx < 2; ++gx) {
            const std::uint8_t* glyph = glyph_pixels(std::uint8_t(digits[gy][gx]));
            // Output row r is lit where either glyph row 2r or 2r + 1 is, so a stroke one row
            // thick is not lost. Row 7 reads bytes 112 to 127, the end of a glyph held as one byte
            // per pixel, 8 per row.
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    if (glyph[(row * 2 + 1) * 8 + col] || glyph[(row * 2) * 8 + col])
                        px[std::size_t((gy * 8 + row) * base + gx * 8 + col)] = ink;
        }
    return px;
}

// Expects size * size pixels, top row first, and a folder that already exists, since fopen does
// not make one. False means the picture was not fully written.
bool write_png(const std::string& path, const std::vector<std::uint32_t>& px, int size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handlers given, libpng reports a failure by jumping back to this setjmp, so
    // errors in the calls below also end in this cleanup. The null tests come first because
    // png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(size) * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t c = px[std::size_t(y * size + x)];
            row[std::size_t(x) * 3] = png_byte(c >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(c >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    return std::fclose(file) == 0;
}

} // namespace

// make_icons OUTPUT_FOLDER SIZE...: writes OUTPUT_FOLDER/SIZExSIZE/numbers.png for each size, a
// whole multiple of 16.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_icons OUTPUT_FOLDER SIZE...\n", stderr);
        return 2;
    }
    std::vector<std::uint32_t> picture = base_picture();
    for (int i = 2; i < argc; ++i) {
        // atoi gives 0 for text that does not start with a number, which the range test below then
        // refuses.
        int size = std::atoi(argv[i]);
        if (size < base || size % base != 0) {
            std::fprintf(stderr, "make_icons: %s is not a multiple of %d\n", argv[i], base);
            return 2;
        }
        // Each picture pixel becomes a scale by scale square: at size 48 the scale is 3, and
        // column 20 takes its colour from picture column 6.
        int scale = size / base;
        std::vector<std::uint32_t> px(std::size_t(size) * std::size_t(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                px[std::size_t(y * size + x)] = picture[std::size_t((y / scale) * base + x / scale)];
        std::string folder = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i];
        std::string path = folder + "/numbers.png";
        std::error_code error;
        // A folder that already exists is no error, so a repeated run overwrites its icons. Sizes
        // are handled in turn, and those before a failing one stay on disk.
        std::filesystem::create_directories(folder, error);
        if (error || !write_png(path, px, size)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
