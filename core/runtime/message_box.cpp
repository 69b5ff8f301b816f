#include "core/runtime/message_box.h"

#include "core/seam/system.h"

MessageBox make_message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    MessageBox box;
    box.title = title;
    box.buttons = buttons;
    box.lines.emplace_back();
    for (char c : text) {
        if (c == '\n')
            box.lines.emplace_back();
        else if (c != '\r')
            box.lines.back() += c;
    }
    return box;
}

int box_button_count(const MessageBox& box) { return box.buttons == MessageButtons::yes_no ? 2 : 1; }

const char* box_button_label(const MessageBox& box, int button) {
    if (box.buttons == MessageButtons::ok) return "OK";
    return button == 0 ? "Yes" : "No";
}

MessageAnswer box_button_answer(const MessageBox& box, int button) {
    if (box.buttons == MessageButtons::ok) return MessageAnswer::ok;
    return button == 0 ? MessageAnswer::yes : MessageAnswer::no;
}

MessageAnswer box_key(MessageBox& box, std::uint32_t code) {
    bool yes_no = box.buttons == MessageButtons::yes_no;
    switch (code) {
    case 13:
    case ' ': return box_button_answer(box, box.marked);
    // A Yes/No box has no cancel: dismissing a report must not end the game.
    case 27: return yes_no ? MessageAnswer::none : MessageAnswer::ok;
    case key_break: return declined_answer(box.buttons); // Ctrl+C in a terminal, Ctrl+Break
    case 'y':
    case 'Y': return yes_no ? MessageAnswer::yes : MessageAnswer::none;
    case 'n':
    case 'N': return yes_no ? MessageAnswer::no : MessageAnswer::none;
    case 'o':
    case 'O': return yes_no ? MessageAnswer::none : MessageAnswer::ok;
    case 9:
    case key_left_arrow:
    case key_right_arrow:
        if (yes_no) box.marked = 1 - box.marked;
        return MessageAnswer::none;
    default: return MessageAnswer::none;
    }
}

MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    MessageAnswer answer = MessageAnswer::none;
    if (the_front_end->show_box) {
        MessageBox box = make_message_box(text, title, buttons);
        answer = the_front_end->show_box(box);
    }
    if (answer == MessageAnswer::none) the_system->say(title + "\n" + text);
    return answer;
}
