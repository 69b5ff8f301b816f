// The terminal platform's own header, shared by its files: the page as characters and escape
// sequences, the keys a terminal sends, and the loop that joins them to the port.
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

// What the terminal shows now, as far as this program has drawn it. Event loop thread only.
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

// ---- the terminal's description (terminfo.cpp)
// Reads the entry for TERM; false when there is none.
bool terminfo_setup();
// A string capability ("smcup"), empty when the terminal has none.
std::string terminfo_string(const char* name);
// A number capability ("colors"), negative when the terminal has none.
int terminfo_number(const char* name);

// ---- the terminal itself (terminal_modes.cpp: start, modes, the end; terminal_loop.cpp: the loop)
bool terminal_start(int& argc, char** argv);
void terminal_open_display();
void terminal_run();
void terminal_frame_ready();
MessageAnswer terminal_message_box(MessageBox& box);
// Restores the terminal as it was found; the first caller holds the output for good, and any other
// thread that comes here waits for the process to end.
void terminal_give_back();
