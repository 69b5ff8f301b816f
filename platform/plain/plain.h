// The game as plain lines on standard output: for screen readers and braille displays, terminals
// that cannot place the cursor, and logs. Each screen's new lines once, in the order the game
// prints them; the typed answer as a line editor shows it; a box as its lines.
#pragma once
#include "core/seam/port.h"

#include <string>
#include <vector>

// What has been written of the line being typed. The loop's thread only.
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
