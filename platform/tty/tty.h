// The game in the terminal (or the pipe) it was started from: one loop over standard input, its
// modes, signals and ending, and two painters that show the program to it: the page as cells with
// colours (--terminal) and the screens' news as plain lines (--plain).
#pragma once
#include "core/seam/port.h"
#include "platform/keys/key_decoder.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int page_columns = 80;
constexpr int page_rows = 25;
constexpr int page_cells = page_columns * page_rows;
// The game never prints to row 25 (only a clear blanks it), so a terminal of 24 rows shows all of it.
constexpr int least_rows = page_rows - 1;
using PageCells = std::array<std::uint16_t, page_cells>;

// ---- characters (cp437_ascii.cpp; the Unicode ones are the port's)
// A plain ASCII character that stands in for a code page 437 byte where the terminal is not UTF-8.
char cp437_to_ascii(std::uint8_t code);

// ---- the page as escape sequences (page_painter.cpp)
struct TerminalLook {
    bool utf8 = true;
    int rows = page_rows;                    // the page's rows shown: 24 where the terminal has no 25th
    bool direct_colour = false;              // 24-bit colour (COLORTERM=truecolor or 24bit)
    int colours = 16;                        // what the terminal offers: 8 shows the bright colours in bold
    std::array<std::uint32_t, 16> palette{}; // 0xRRGGBB, for direct colour
};

// What the terminal shows now, as far as this program has drawn it. Loop thread only.
struct PainterState {
    PageCells shown{};
    bool valid = false; // false: the next paint clears and draws every cell
    bool cursor_shown = true;
    int cursor_column = -1, cursor_row = -1;
};

// The bytes that make the terminal show cells and the cursor, given what it shows now: only the
// changed cells, each run of them after one cursor move, colours only where they change.
std::string paint_page(PainterState& state, const TerminalLook& look, const PageCells& cells,
                       const CursorView& cursor);
// The size the page needs and the size there is, wrapped to the terminal's width, on an otherwise
// cleared screen.
std::string paint_size_notice(PainterState& state, int columns, int rows);

// A message box drawn over the page, centred in the rows shown: a frame with the title in its top
// edge, the text's lines, and the buttons, the marked one standing out.
void draw_box(PageCells& cells, const MessageBox& box, int rows);

// ---- the screens' news as lines (plain_text.cpp)
// What has been written of the line being typed. Loop thread only.
struct PlainEcho {
    bool open = false; // a prompt and its typing stand on a line not yet ended
    int typed = 0;     // characters typed after the prompt, that an erase may take back
};

// The text for the news, in order: a line and its line feed, a prompt, each typed character, an
// erase as backspace-space-backspace, the Enter as the line feed.
std::string plain_text(const std::vector<NewsItem>& news, PlainEcho& echo);
// A box as lines: its title, its text's lines, and its buttons with the marked one in brackets.
std::string plain_box_text(const MessageBox& box);
// The buttons' line alone, said again when the mark moves.
std::string plain_buttons_text(const MessageBox& box);

// ---- the terminal's description (terminfo.cpp)
// Reads the entry for TERM; false when there is none.
bool terminfo_setup();
// A string capability ("smcup"), empty when the terminal has none.
std::string terminfo_string(const char* name);
// A number capability ("colors"), negative when the terminal has none.
int terminfo_number(const char* name);
