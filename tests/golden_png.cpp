/*
 * Moves whole frames of 32-bit pixels between memory and PNG files through libpng's simplified
 * API, reporting failure as false.
 */
#include "golden_png.h"

#include <cstdio>
#include <png.h>

bool read_png(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // On failure here the caller's pixels, width and height are still untouched.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA; // in memory: B, G, R, A = 0xAARRGGBB on this target
    width = int(image.width);
    height = int(image.height);
    // Must be sized before the read, which fills it directly; the stride of 0 below means rows
    // without padding.
    pixels.assign(std::size_t(width) * std::size_t(height), 0);
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool write_png(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}
