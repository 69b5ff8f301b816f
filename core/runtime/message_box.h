// Message boxes: the core's one rule for them (front_end.h's MessageBox) and the call that shows one.
#pragma once
#include "core/seam/front_end.h"

#include <string>

// Shows title and text (lines separated by line feeds), blocks the calling thread until answered.
// Reports no button when no box can be shown, and then says title and text through the system
// (standard error; the browser's console).
MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons);
