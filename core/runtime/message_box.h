// Message boxes: the core's one rule for them (front_end.h's MessageBox) and the call that shows one.
#pragma once
#include "core/seam/front_end.h"

#include <cstdint>
#include <string>
#include <vector>

enum class MessageAnswer { none, ok, yes, no };
// The answer of a box the player did not answer (an end signal while it was open): No to a report's
// "Continue?", which ends the game in order; OK to a box that has nothing else.
constexpr MessageAnswer declined_answer(MessageButtons buttons) {
    return buttons == MessageButtons::yes_no ? MessageAnswer::no : MessageAnswer::ok;
}

// The box's one set of rules, which every front end draws and hands its keys and clicks to: its
// lines and its buttons' labels from the text, and what each key and button answers.
MessageBox make_message_box(const std::string& text, const std::string& title, MessageButtons buttons);
MessageAnswer box_button_answer(const MessageBox& box, int button);
// What a key (a port key code) does to an open box: moves the mark (Tab, the arrows), answers, or
// nothing. A Yes/No box has no cancel: Esc answers only an OK box (a window manager's close is
// handed in as Esc). Ctrl+Break declines the box.
MessageAnswer box_key(MessageBox& box, std::uint32_t code);

// Shows title and text (lines separated by line feeds) in the box the core keeps, and waits in the
// core (the system's wait) until the front end hands back its answer. Reports no button when no
// box can be shown, and then says title and text through the system (standard error; the
// browser's console).
MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons);

// The box the core keeps for the front end, which draws it on its own loop and hands its keys back:
// the open box's view, and a stamp that changes with every
// change (0: none open). Any thread.
int kept_box(MessageBox& out);
// Every box open, the covered first and the one on top (the one keys answer) last, copied into out
// only when the stamp differs from known; returns the stamp (0: none open, out empty).
int kept_boxes(std::vector<MessageBox>& out, int known);
bool box_open(); // any thread, without the lock
// A key for the kept box, on the front end's loop: the box model decides what it does.
void kept_box_key(std::uint32_t code);
// A button of the kept box clicked, by index: its answer.
void kept_box_button(int button);
// The front end cannot show the box on top: it is answered with none, as a box no front end can
// show (its raiser says it through the system).
void kept_box_failed();
// A front end's own failure told in an OK box nobody waits on (the window's "Alert"), or said
// through the system where no box can be shown. Any thread; never waits.
void keep_alert(const std::string& text, const std::string& title);
// An end signal: every box open now or later is answered as declined (nobody is there to answer
// it: a shutdown, a logout). Any thread; the front end is told through wake.
void decline_boxes();
bool boxes_declined();
void reset_message_boxes();
// Called on the showing thread just before any box shows (start-up sets it: what the screen holds
// is said before the box, where a front end says the game). Null: nothing.
void set_before_box(void (*before)());
