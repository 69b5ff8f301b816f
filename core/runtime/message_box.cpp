#include "core/runtime/message_box.h"

#include "core/runtime/clock.h"
#include "core/seam/system.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The kept box. Under lock: the program thread opens it and waits; the front end's loop reads it
// and answers it with keys; an end signal, on any thread, declines it.
// A box opened while another is open (a critical error's, from another thread, over a report) is
// shown over it: the keys answer the box on top, and the one it covered is shown again after. Each
// box has its own number and its answer is its own, so no thread takes another's answer.
constexpr int answer_slots = 8; // boxes open at once, at most: two in practice
struct KeptBox {
    std::mutex lock;
    std::vector<MessageBox> open; // the boxes open, the one shown on top (which keys answer) last
    int stamp = 0;
    std::atomic<int> view_stamp{0}; // stamp while a box is open, else 0: read without the lock
    int numbered = 0; // the last number given; never reset, so a box still waited on stays unanswered
    std::vector<int> unwaited; // the front end's own alerts: nobody waits on their answer
    MessageAnswer answers[answer_slots] = {};
    std::atomic<int> answered[answer_slots] = {}; // slot number % answer_slots: the box answered
    std::atomic<bool> declined{false};            // for good, once an end signal came
};
KeptBox kept;
// The box this thread waits on.
thread_local int waiting_for = 0;

// Set at start-up before any thread runs; read by the thread that shows a box.
void (*before_box)() = nullptr;

// The box as a line to standard error (the browser's console), where it cannot be shown.
void say_box(const MessageBox& box) {
    std::string text = box.title;
    for (const std::string& line : box.lines) text += "\n" + line;
    the_system->say(text);
}

// Under kept.lock, after any change: a new stamp, and what a view compares without the lock.
void new_stamp() {
    ++kept.stamp;
    kept.view_stamp.store(kept.open.empty() ? 0 : kept.stamp);
}

void box_changed() {
    if (the_front_end->wake) the_front_end->wake();
}

// Under kept.lock: the box on top answered, the one it covered shown again. An alert nobody waits
// on that could not be shown is said instead.
void answer_kept(MessageAnswer answer) {
    int shown = kept.open.back().number;
    auto alert = std::find(kept.unwaited.begin(), kept.unwaited.end(), shown);
    if (alert != kept.unwaited.end()) {
        kept.unwaited.erase(alert);
        if (answer == MessageAnswer::none) say_box(kept.open.back());
    }
    kept.answers[shown % answer_slots] = answer;
    kept.answered[shown % answer_slots].store(shown);
    kept.open.pop_back();
    new_stamp();
    wake(program_wakeup);
}

// Under kept.lock: the box opened on top of any open now; its number.
int open_kept(const MessageBox& box) {
    kept.open.push_back(box);
    int number = kept.open.back().number = ++kept.numbered;
    new_stamp();
    kept.answered[number % answer_slots].store(0);
    return number;
}

MessageAnswer keep_box_open(const MessageBox& box) {
    {
        std::lock_guard hold(kept.lock);
        if (kept.declined.load()) return declined_answer(box.buttons);
        waiting_for = open_kept(box);
    }
    box_changed();
    wait_until(program_wakeup, no_deadline,
               [] { return kept.answered[waiting_for % answer_slots].load() == waiting_for; });
    box_changed();
    std::lock_guard hold(kept.lock);
    return kept.answers[waiting_for % answer_slots];
}

} // namespace

MessageBox make_message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    MessageBox box;
    box.title = title;
    box.buttons = buttons;
    if (buttons == MessageButtons::yes_no) {
        box.button_count = 2;
        box.labels[0] = "Yes";
        box.labels[1] = "No";
    }
    box.lines.emplace_back();
    for (char c : text) {
        if (c == '\n')
            box.lines.emplace_back();
        else if (c != '\r')
            box.lines.back() += c;
    }
    return box;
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
    // A Yes/No box has no cancel: dismissing a report must not end the game. A window manager's
    // close of the box is this key too.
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

void set_before_box(void (*before)()) { before_box = before; }

MessageAnswer message_box(const std::string& text, const std::string& title, MessageButtons buttons) {
    MessageAnswer answer = MessageAnswer::none;
    if (before_box) before_box();
    if (the_front_end->wake) answer = keep_box_open(make_message_box(text, title, buttons));
    if (answer == MessageAnswer::none) the_system->say(title + "\n" + text);
    return answer;
}

void keep_alert(const std::string& text, const std::string& title) {
    MessageBox box = make_message_box(text, title, MessageButtons::ok);
    if (!the_front_end->wake) return say_box(box);
    {
        std::lock_guard hold(kept.lock);
        if (kept.declined.load()) return;
        kept.unwaited.push_back(open_kept(box));
    }
    box_changed();
}

void kept_box_failed() {
    {
        std::lock_guard hold(kept.lock);
        if (kept.open.empty()) return;
        answer_kept(MessageAnswer::none);
    }
    box_changed();
}

int kept_box(MessageBox& out) {
    std::lock_guard hold(kept.lock);
    if (kept.open.empty()) return 0;
    out = kept.open.back();
    return kept.stamp;
}

bool box_open() { return kept.view_stamp.load() != 0; }

int kept_boxes(std::vector<MessageBox>& out, int known) {
    if (kept.view_stamp.load() == known) return known; // nothing changed: nothing copied
    std::lock_guard hold(kept.lock);
    out = kept.open;
    return out.empty() ? 0 : kept.stamp;
}

void kept_box_key(std::uint32_t code) {
    {
        std::lock_guard hold(kept.lock);
        if (kept.open.empty()) return;
        MessageAnswer answer = box_key(kept.open.back(), code);
        new_stamp(); // the mark may have moved
        if (answer != MessageAnswer::none) answer_kept(answer);
    }
    box_changed();
}

void kept_box_button(int button) {
    {
        std::lock_guard hold(kept.lock);
        if (kept.open.empty()) return;
        MessageAnswer answer = box_button_answer(kept.open.back(), button);
        if (answer == MessageAnswer::none) return;
        answer_kept(answer);
    }
    box_changed();
}

void decline_boxes() {
    {
        std::lock_guard hold(kept.lock);
        kept.declined.store(true);
        while (!kept.open.empty()) answer_kept(declined_answer(kept.open.back().buttons));
    }
    box_changed();
}

bool boxes_declined() { return kept.declined.load(); }

void reset_message_boxes() {
    std::lock_guard hold(kept.lock);
    kept.open.clear();
    new_stamp(); // never back to a stamp a view may still hold
    kept.unwaited.clear();
    for (auto& answered : kept.answered) answered.store(0);
    kept.declined.store(false);
}
