// A front end that draws into a test's buffer: the page as lines of text, the cursor, the kept box.
// Written from docs/architecture.md ("Adding a front end") alone; it sees only the seam.
#pragma once
#include "core/seam/front_end.h"

#include <atomic>
#include <string>
#include <vector>

// What the front end has drawn. wake sets woken (any thread); the test's thread runs the passes.
struct TextView {
    std::atomic<bool> woken{false};
    std::vector<std::string> rows;         // the page, 25 rows of 80 characters as UTF-8
    int cursor_row = 0, cursor_column = 0; // 1-based; 0 when the cursor is hidden
    std::string box;                       // the kept box as text; "" when none is open
    int takes = 0;                         // passes that found the page changed
};
extern TextView text_view;
extern const FrontEnd text_front_end;

// One pass of its loop: takes the page when it is due and the box, and draws both into text_view.
// Returns when to pass again on the port's clock (no_frame_due: only after a wake).
std::int64_t text_front_end_pass();
// A key pressed and let go, as the front end hands keys in.
void text_front_end_key(std::uint32_t code);
void reset_text_view();
