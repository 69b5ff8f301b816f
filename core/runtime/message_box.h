// Message boxes: the platform's modal box, or a test's answer in its place.
#pragma once
#include "core/runtime/platform.h"

#include <string>

// Shows title and text (lines separated by line feeds), blocks the calling thread until answered.
// Reports no button when no box can be shown, and then writes title and text to standard error.
MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons);

// Tests answer boxes themselves; null means the platform's box.
using MessageBoxHandler = MessageAnswer (*)(const std::string& text, const std::string& title,
                                            MessageButtons buttons);
extern MessageBoxHandler message_box_handler;
