// What the screen brings that was not on it before, as lines, for a front end that says the game
// instead of showing it (the page's screen reader, plain lines): a line already on the screen
// (moved up, or printed again the same) is not new, and a row that goes blank says nothing. The
// line typed at line input comes as the typing (its prompt, each character, each erase, the
// Enter), so that it reads as a line editor shows it.
#pragma once
#include "core/seam/front_end.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A front end that takes the news says so once, before the program runs; until then nothing is
// noted, and the screen costs nothing more.
void want_screen_news();
bool screen_news_wanted();
// Program thread: the visible screen's rows, as character bytes (trailing blanks removed), before
// a clear or a scroll takes rows away, and whenever the program waits.
void note_rows(const std::vector<std::string>& rows);
// Program thread: line input on the visible screen, whose row is news only as its typing: the row
// set aside, then the screen noted, then the prompt before the cursor.
void begin_line_edit(int row);
void line_edit_prompt(std::string_view prompt);
void line_edit_typed(std::uint8_t code);
void line_edit_erased();
void end_line_edit(std::string_view row_text, bool entered);
// The news since the last take, in the order it came. Any thread.
std::vector<NewsItem> take_news();
// A deal's end, the game's end or a row of the table: said even where speech falls behind.
bool line_matters(std::string_view line);
// The text a row of character bytes shows, in UTF-8 (control characters' symbols as blanks).
std::string row_utf8(std::string_view bytes);
void reset_screen_news();
