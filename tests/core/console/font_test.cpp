// The characters the glyphs show, as every front end that draws text itself (the terminal, the
// page's screen-reader text) takes them.
#include "core/console/font.h"
#include "core/console/text_screen.h"
#include "core/seam/port.h"
#include "test_support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(GlyphCharacters, TypedCharactersComeBackAsTheirCodes) {
    for (int code = 32; code < 256; ++code) {
        if (code == 127) continue; // ⌂ is typed as itself, not as Delete's glyph
        EXPECT_EQ(unicode_glyph(glyph_unicode(std::uint8_t(code))), code) << code;
        EXPECT_EQ(unicode_glyph(glyph_unicode(std::uint8_t(code))), code) << code;
    }
    EXPECT_EQ(unicode_glyph(U'€'), 0) << "no glyph shows it";
}

TEST(GlyphCharacters, Utf8OfTheGlyphs) {
    struct Case {
        std::uint8_t code;
        const char* utf8;
    };
    const Case cases[] = {{0, " "},    {'A', "A"},  {1, "☺"},        {0x81, "ü"},
                          {0xC9, "╔"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
    for (const Case& c : cases) {
        char out[4];
        int n = glyph_utf8(c.code, out);
        EXPECT_EQ(std::string(out, std::size_t(n)), c.utf8) << int(c.code);
    }
}

TEST(GlyphCharacters, ScreenRowAsText) {
    reset_host();
    print_text("\x01Zo\x89 \xC9\xCD\xBB", false);
    char row[16];
    EXPECT_EQ(port_screen_row(1, row, sizeof row), 15);
    EXPECT_STREQ(row, " Zo\u00EB ╔═╗") << "control symbols as blanks, the rest as the glyphs show";
    // Cut at a whole character: "╔" takes three bytes.
    EXPECT_EQ(port_screen_row(1, row, 8), 6);
    EXPECT_STREQ(row, " Zo\u00EB ");
}

} // namespace
