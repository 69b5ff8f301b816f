#include "core/console/screen_news.h"

#include "core/console/font.h"
#include "core/seam/front_end.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Noted by the program thread (and by a thread that shows a box), taken by the front end's: all
// under lock but wanted, which is set once before the program runs.
struct ScreenNews {
    std::atomic<bool> wanted{false};
    std::mutex lock;
    std::vector<std::string> seen; // the rows as last noted (UTF-8)
    int edit_row = 0;              // the row line input edits (0: none)
    std::vector<NewsItem> items;   // noted and not yet taken
};
ScreenNews news;

// The front end takes the news when it next looks: a frame's wake-up tells it there is some.
void tell_front_end() {
    if (the_front_end && the_front_end->wake) the_front_end->wake();
}

void push(NewsItem item) {
    {
        std::lock_guard hold(news.lock);
        news.items.push_back(std::move(item));
    }
    tell_front_end();
}

bool starts_with_table_row(std::string_view line) {
    // "#1 - " to "#10 - "
    if (line.size() < 5 || line[0] != '#') return false;
    std::size_t i = 1;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return i > 1 && line.substr(i, 3) == " - ";
}

} // namespace

void want_screen_news() { news.wanted.store(true); }
bool screen_news_wanted() { return news.wanted.load(); }

std::string row_utf8(std::string_view bytes) {
    std::string text;
    for (char c : bytes) append_utf8(text, std::uint8_t(c) < 32 ? U' ' : glyph_unicode(std::uint8_t(c)));
    return text;
}

bool line_matters(std::string_view line) {
    for (std::string_view mark : {"win", "can't play", "too many moves", "You lose", "High Scores"})
        if (line.find(mark) != std::string_view::npos) return true;
    return starts_with_table_row(line);
}

void note_rows(const std::vector<std::string>& rows) {
    if (!screen_news_wanted()) return;
    std::vector<std::string> now;
    now.reserve(rows.size());
    for (const std::string& row : rows) now.push_back(row_utf8(row));
    std::unique_lock hold(news.lock);
    std::size_t before = news.items.size();
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::string& line = now[i];
        bool blank = line.find_first_not_of(' ') == std::string::npos;
        if (blank || int(i) + 1 == news.edit_row) continue;
        if (std::find(news.seen.begin(), news.seen.end(), line) != news.seen.end()) continue;
        news.items.push_back({NewsKind::line, line, line_matters(line)});
    }
    news.seen = std::move(now);
    bool fresh = news.items.size() != before;
    hold.unlock();
    if (fresh) tell_front_end();
}

void begin_line_edit(int row) {
    if (!screen_news_wanted()) return;
    std::lock_guard hold(news.lock);
    news.edit_row = row;
}

void line_edit_prompt(std::string_view prompt) {
    if (!screen_news_wanted() || news.edit_row == 0) return;
    push({NewsKind::prompt, row_utf8(prompt), false});
}

void line_edit_typed(std::uint8_t code) {
    if (!screen_news_wanted() || news.edit_row == 0) return;
    push({NewsKind::typed, row_utf8(std::string_view(reinterpret_cast<const char*>(&code), 1)), false});
}

void line_edit_erased() {
    if (!screen_news_wanted() || news.edit_row == 0) return;
    push({NewsKind::erased, {}, false});
}

void end_line_edit(std::string_view row_text, bool entered) {
    if (!screen_news_wanted()) return;
    std::unique_lock hold(news.lock);
    if (news.edit_row == 0) return;
    // The line as typed was said by its typing: on the screen, it is no longer news.
    news.seen.push_back(row_utf8(row_text));
    news.edit_row = 0;
    if (entered) news.items.push_back({NewsKind::entered, {}, false});
    hold.unlock();
    tell_front_end();
}

std::vector<NewsItem> take_news() {
    std::lock_guard hold(news.lock);
    std::vector<NewsItem> out;
    out.swap(news.items);
    return out;
}

void reset_screen_news() {
    std::lock_guard hold(news.lock);
    news.seen.clear();
    news.edit_row = 0;
    news.items.clear();
    // wanted stays: it says which front end runs, not what the program did.
}
