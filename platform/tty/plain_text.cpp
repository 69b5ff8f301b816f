#include "platform/tty/tty.h"

std::string plain_text(const std::vector<NewsItem>& news, PlainEcho& echo) {
    std::string out;
    for (const NewsItem& item : news) {
        switch (item.kind) {
        case NewsKind::line:
            if (echo.open) out += '\n'; // a typed line left unended (the end came mid-line)
            echo = PlainEcho();
            out += item.text;
            out += '\n';
            break;
        case NewsKind::prompt:
            if (echo.open) out += '\n';
            out += item.text;
            echo.open = true;
            echo.typed = 0;
            break;
        case NewsKind::typed:
            out += item.text;
            ++echo.typed;
            break;
        case NewsKind::erased:
            // Erasing stops at the prompt: after two typed items, a third erase writes nothing.
            if (echo.typed > 0) {
                // Backspace only moves the cursor, so a space blanks the character and a second
                // backspace steps back onto it.
                out += "\b \b";
                --echo.typed;
            }
            break;
        case NewsKind::entered:
            out += '\n';
            echo = PlainEcho();
            break;
        }
    }
    return out;
}

std::string plain_buttons_text(const MessageBox& box) {
    std::string out;
    for (int b = 0; b < box.button_count; ++b) {
        if (b > 0) out += ' ';
        bool marked = b == box.marked;
        out.append(marked ? "[" : "").append(box.labels[b]).append(marked ? "]" : "");
    }
    return out + '\n';
}

std::string plain_box_text(const MessageBox& box) {
    std::string out = box.title + '\n';
    for (const std::string& line : box.lines) out += line + '\n';
    return out + plain_buttons_text(box);
}
