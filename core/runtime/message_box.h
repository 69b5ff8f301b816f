// Message boxes: the core's one rule for them (front_end.h's MessageBox) and the call that shows one.
#pragma once
#include "core/seam/front_end.h"

#include <string>

// Shows title and text (lines separated by line feeds), blocks the calling thread until answered.
// Reports no button when no box can be shown, and then says title and text through the system
// (standard error; the browser's console).
MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons);

// The box the core keeps for a front end that draws it on its own loop and hands its keys back
// (FrontEnd::wake, no show_box): the open box's view, and a stamp that changes with every
// change (0: none open). Any thread.
int kept_box(MessageBox& out);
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
