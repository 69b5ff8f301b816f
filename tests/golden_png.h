// Reading and writing 640 x 400 frames as PNG files for the golden-frame tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Pixels as 0xAARRGGBB; false when the file cannot be read.
bool read_png(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height);
bool write_png(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height);
