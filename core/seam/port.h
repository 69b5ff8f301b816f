// What a platform may call: what happened in (port_event); frames and the present mode out (the
// font, the palette and the other constants are data: facts.h). None of it blocks; each call is
// safe on the front end's thread, and a focus_gained event also on the thread that has just closed
// a message box (the held keys are under their mutex).
#pragma once
#include "core/seam/facts.h"
#include "core/seam/front_end.h"
#include "core/seam/system.h"

#include <array>
#include <cstdint>
#include <vector>

// Full screen (0 windowed, 1 stretched, 2 aspect kept) and smoothed scaling, as Alt+Enter steps
// through them.
struct PresentMode {
    int full_screen = 0;
    bool smooth = false;
};

// The newest frame: 0xAARRGGBB pixels, row-major, and the rectangle that differs from the frame it
// was drawn over (based_on; 0: drawn whole). There is one frame, drawn over itself: the pixels stay
// as they are until the next take.
struct FrameView {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::uint64_t stamp = 0, based_on = 0;
    int dirty_x = 0, dirty_y = 0, dirty_width = 0, dirty_height = 0;
};

// What happened, as a front end saw it: it hands each to port_event, and the core decides once what
// it means (Break, the Pause hold, the key buffer, the box's keys). An event's kind is the core's
// function that carries it out, called by port_event alone: a program holds the handling of the
// kinds its front ends send and no other (the page sends no close, no end signal, no fault).
struct Event;
namespace EventKind {
// code; ctrl: the key's own event says Ctrl was down (where the Ctrl key's own press may reach the
// core after this key): Ctrl+Pause is then Break
bool key_down(const Event&);
bool key_up(const Event&);     // code
bool locks(const Event&);      // keyboard: the lock keys as they are now
bool focus_lost(const Event&); // the keys held in the window are let go (their release will reach another)
// keyboard: the held Shift, Ctrl and Alt as read now (also when a box closes)
bool focus_gained(const Event&);
bool close_asked(const Event&); // the player asked to close the window
// A termination, an interrupt, a hang-up: every box open now or later is answered as declined, as
// nobody is there to answer it, and the program is asked to end.
bool end_signal(const Event&);
bool box_key(const Event&);    // code: a key for the box the core keeps open (it moves the mark or answers)
bool box_button(const Event&); // code: the button clicked in the box the core keeps open, by index
// The box the core keeps open cannot be shown here (no connection, no image): it is answered as a
// box no front end shows, said through the system instead.
bool box_failed(const Event&);
// text: the front end's own failure, for the player (the window's GLEW): the core keeps an OK box
// titled "Alert" for it that nobody waits on.
bool alert(const Event&);
bool keys_at_open(const Event&); // keyboard: the locks and the keys held as the display opens, before any key
// code 1: the front end cannot show the page (a terminal too small for it): the program waits at
// its next checkpoint, as under Pause, until code 0 releases it. Keys are the front end's to drop
// meanwhile.
bool cannot_show(const Event&);
// code: an error the machine raised (11: an arithmetic fault), reported as the program's own; on a
// thread that may show a box.
bool fault(const Event&);
} // namespace EventKind
struct Event {
    bool (*kind)(const Event&) = EventKind::key_down;
    std::uint32_t code = 0;
    bool ctrl = false;
    KeyboardState keyboard{};
    const char* text = nullptr; // alert: copied before port_event returns
};
// Any thread the front end's events come on; never blocks. True: the present mode changed
// (Alt+Enter), to be carried out in this event.
bool port_event(const Event& event);

// Who takes a key typed now, for a front end whose keys all come one way (a terminal, a pipe):
// the box the core keeps open (hand it in as a box_key event), the program waiting for a key for
// this wait, or nobody yet. A front end whose keys come from a file or a pipe hands them in one at
// a time as they are taken, so that a game recorded key by key plays back as it was typed (a
// person's type-ahead keeps the buffer's rule instead: what does not fit is lost).
enum class KeyTaker : std::uint8_t { nobody, program, box };
KeyTaker port_key_taker();

constexpr std::int64_t no_frame_due = INT64_MAX;
// How long a front end's wait for a due time of the system's clock lasts: the milliseconds until
// then (0 once it is past, at most a minute, after which the caller asks again), or -1 for
// no_frame_due: wait for an event alone.
int port_delay_ms(std::int64_t due_ms);

// Where the cursor is and how it blinks. A platform that shows it over the frames itself says so
// at start (FrontEnd::own_cursor): frames are then drawn without it, and its blink takes no frame.
struct CursorView {
    bool visible = false;
    int column = 0, row = 0;  // 0-based cell
    std::uint32_t colour = 0; // 0xRRGGBB, the cell's foreground; drawn on the cell's pixel row 14
    int cycle_ms = 0;         // where the blink is in its 512 ms cycle: shown from 256 to 511
};

// What the front end draws, in the one form it draws, filled by port_view on the thread that
// shows: when wake said something is new, or when next_ms (the system's clock, the_system->now_ms)
// has come. A form is the core's function that fills it, called by port_view alone: a program
// holds the forms its front ends draw and no other.
struct View;
namespace ViewForm {
void pixels(View&); // rendered frames (the window, the page)
// The page as cells, which the front end draws itself (the terminal): no frame is rendered, and
// the blink takes no turn (the front end shows blinking its own way).
void cells(View&);
// What each screen brings, in order, for a front end that says the game rather than shows it
// (plain lines, the page's reader; FrontEnd::says_news): no frame, no cells.
void lines(View&);
} // namespace ViewForm
struct View {
    // pixels: a frame not handed out before, in frame (there is one frame, drawn over itself: the
    // pixels stay as they are until the next view); cells: the page changed since the last view;
    // lines: news came.
    // A change is fresh once it has settled, at most once a render gap; under Pause nothing is,
    // the blink included, until the key that ends it (which wakes).
    bool fresh = false;
    FrameView frame;
    // cells: the page, each the character's code page 437 byte in the low 8 bits and its attribute
    // above (foreground in bits 8-11, background in 12-14, blink in 15), row by row.
    std::array<std::uint16_t, std::size_t(text_cells)> cells{};
    std::vector<NewsItem> news;          // lines: what the screens brought since the last view
    CursorView cursor;                   // where the cursor is, whether it shows, its blink
    bool held = false;                   // Pause: nothing new is shown until it ends
    PresentMode mode;                    // Alt+Enter's step (a key event said it changed)
    std::int64_t next_ms = no_frame_due; // when to view again with nothing woken
    // The boxes the core keeps open, each to be drawn, the one on top last: its keys and clicks
    // are the ones the core takes (a critical error's box over a report it covers). Copied only
    // when box_stamp, which changes with every change of them (0: none open), differs from the one
    // this record holds: a front end that keeps its record pays for a box only when it changed.
    std::vector<MessageBox> boxes;
    int box_stamp = 0;
};
void port_view(View& out, void (*form)(View&));

// Where a frame goes in a client area in a full-screen mode, origin top left. Windowed (0): the
// frame's own size at the top left, or the whole area when it is the frame's size; stretched (1):
// the whole area; aspect kept (2): the largest rectangle of the frame's ratio, centred, the ratios
// single-precision and the sizes truncated.
struct FitRect {
    int x = 0, y = 0, width = 0, height = 0;
};
FitRect port_fit(int frame_width, int frame_height, int client_width, int client_height, int full_screen);

// Row 1 to 25 of the page as UTF-8 text, trailing blanks removed and control characters' symbols
// as blanks, for a platform that offers the text to screen readers; returns the length written
// (at most size - 1, whole characters only).
int port_screen_row(int row, char* out, int size);
