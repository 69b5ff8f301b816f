#include "core/runtime/message_box.h"

#include <cstdio>

MessageBoxHandler message_box_handler = nullptr;

MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    if (message_box_handler) return message_box_handler(text, title, buttons);
    MessageAnswer answer = platform->message_box(text, title, buttons);
    if (answer == MessageAnswer::none) std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    return answer;
}
