// print_text and make_fit over random byte strings: the cursor stays inside the print area, row 25
// is never touched, and the hold state only ever stands in the last column.
#include "fuzz_support.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset();
    TextScreen& s = visible_screen;
    for (int i = 0; i < 80; ++i) s.cells[24 * 80 + std::size_t(i)] = std::uint16_t(0x0741 + (i % 26));
    std::vector<std::uint16_t> row25(80);
    for (int i = 0; i < 80; ++i) row25[std::size_t(i)] = s.cells[24 * 80 + std::size_t(i)];
    std::size_t at = 0;
    while (at < size) {
        // A control byte: the item length and whether it ends the line; then the item.
        std::uint8_t control = data[at++];
        std::size_t length = std::min<std::size_t>(control & 0x7F, size - at);
        std::string_view item(reinterpret_cast<const char*>(data + at), length);
        at += length;
        bool clears = item.find('\f') != std::string_view::npos;
        make_fit(item);
        print_text(item, (control & 0x80) != 0);
        if (s.cursor_row < s.print_top || s.cursor_row > s.print_bottom)
            fuzz::finding("cursor row outside the print area");
        if (s.cursor_column < 1 || s.cursor_column > s.columns)
            fuzz::finding("cursor column outside the page");
        if (s.hold_state && s.cursor_column != s.columns)
            fuzz::finding("hold state away from the last column");
        if (!clears)
            for (int i = 0; i < 80; ++i)
                if (s.cells[24 * 80 + std::size_t(i)] != row25[std::size_t(i)])
                    fuzz::finding("row 25 changed");
        if (clears)
            for (int i = 0; i < 80; ++i) row25[std::size_t(i)] = s.cells[24 * 80 + std::size_t(i)];
    }
    return 0;
}
