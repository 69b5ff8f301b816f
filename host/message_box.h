// A modal message box without an owner window.
#pragma once
#include <string>

enum class MessageButtons { ok, yes_no };
enum class MessageAnswer { none, ok, yes, no };

// Shows title and text (lines separated by line feeds), blocks the calling thread until answered.
// Reports no button when no box can be shown.
MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons);

// Tests answer boxes themselves; null means the real dialog.
using MessageBoxHandler = MessageAnswer (*)(const std::string& text, const std::string& title,
                                            MessageButtons buttons);
extern MessageBoxHandler message_box_handler;
