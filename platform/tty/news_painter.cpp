// The screens' news as plain lines (--plain): for screen readers and braille displays, terminals
// that cannot place the cursor, and logs. Each screen's new lines once, in the order the game
// prints them; the typed answer as a line editor shows it; a box as its lines.
#include "platform/tty/tty_state.h"

namespace {

// What has been said. Loop thread only.
struct News {
    PlainEcho echo;
    View view; // the last view: its boxes are copied again only when they change
    int box_stamp = 0;
    MessageBox box; // the box on top as last said, at box_stamp (number 0: none)
};
News news;

// What the screens brought since the last look.
std::vector<NewsItem> take_lines() {
    port_view(news.view, ViewForm::lines);
    return std::move(news.view.news);
}

// What came since the last look: the screens' lines, then a box opened or its mark moved.
void show() {
    std::string out = plain_text(take_lines(), news.echo);
    if (news.view.box_stamp != news.box_stamp) {
        MessageBox box = news.view.boxes.empty() ? MessageBox() : news.view.boxes.back();
        bool same_box = box.number != 0 && box.number == news.box.number;
        if (box.number != 0 && !same_box) {
            if (news.echo.open) out += '\n';
            news.echo = PlainEcho();
            out += plain_box_text(box);
        } else if (same_box && box.marked != news.box.marked) {
            out += plain_buttons_text(box);
        }
        news.box_stamp = news.view.box_stamp;
        news.box = box;
    }
    // Written at once, unbuffered: a pipe into a log holds no turn back.
    if (!out.empty()) send(out);
}

// The lines the program printed last, said before the end.
std::string last_words() { return plain_text(take_lines(), news.echo); }

void note(const char* line) {
    std::string out = news.echo.open ? "\n" : "";
    news.echo = PlainEcho();
    send(out + line + "\n");
}

void nothing() {}
std::string no_bytes() { return {}; }
bool every_key(const TerminalKey&) { return true; }
std::int64_t never() { return no_frame_due; }

} // namespace

const Painter news_painter = {
    .start = nothing,
    .take_screen = nothing,
    .leave_screen = no_bytes,
    .last_words = last_words,
    .show = show,
    .note = note,
    .takes_key = every_key,
    .resized = nullptr,
    .due = never,
    .raw_output = false,
    .line_feed_is_enter = true,
};
