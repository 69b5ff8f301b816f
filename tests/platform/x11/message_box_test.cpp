// The message box's colours as the server's pixel values, on the visuals an X server offers.
#include "platform/x11/x11.h"

#include <gtest/gtest.h>

namespace {

PixelMasks visual_with(unsigned long red, unsigned long green, unsigned long blue) {
    return {red, green, blue};
}

TEST(X11MessageBox, ColoursBecomeTheVisualsPixels) {
    struct Case {
        const char* visual;
        PixelMasks v;
        std::uint32_t rgb;
        unsigned long pixel;
    };
    // Each colour byte is fitted to the width of its mask and moved into place. For 565, 0xC0
    // becomes 24 in five bits and 48 in six: 0xC000 + 0x0600 + 0x0018 = 0xC618. In ten bits 0xFF
    // becomes 0x3FC, not 0x3FF, because the added low bits are zeros. The BGR row shows that the
    // masks decide the order of the bytes.
    const Case cases[] = {
        {"24-bit", visual_with(0xFF0000, 0x00FF00, 0x0000FF), 0xC0C0C0, 0xC0C0C0},
        {"24-bit", visual_with(0xFF0000, 0x00FF00, 0x0000FF), 0x123456, 0x123456},
        {"16-bit 565", visual_with(0xF800, 0x07E0, 0x001F), 0xC0C0C0, 0xC618},
        {"16-bit 565", visual_with(0xF800, 0x07E0, 0x001F), 0xFFFFFF, 0xFFFF},
        {"16-bit 565", visual_with(0xF800, 0x07E0, 0x001F), 0x000000, 0x0000},
        {"15-bit 555", visual_with(0x7C00, 0x03E0, 0x001F), 0xC0C0C0, 0x6318},
        {"30-bit", visual_with(0x3FF00000, 0x000FFC00, 0x000003FF), 0xFF0000, 0x3FC00000},
        {"BGR", visual_with(0x0000FF, 0x00FF00, 0xFF0000), 0x123456, 0x563412},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server_pixel(c.v, c.rgb), c.pixel) << c.visual << " " << std::hex << c.rgb;
}

} // namespace
