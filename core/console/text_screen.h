// The 80 x 25 text page and the operations that print onto it.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A value the program thread writes while the front end's thread reads it for a frame. Relaxed
// atomic access keeps that unlocked sharing well defined; it compiles to plain loads and stores.
template <class T> struct Relaxed {
    std::atomic<T> value;
    Relaxed(T v = T()) : value(v) {}
    Relaxed(const Relaxed& other) : value(other.get()) {}
    Relaxed& operator=(const Relaxed& other) { return *this = other.get(); }
    Relaxed& operator=(T v) {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    T get() const { return value.load(std::memory_order_relaxed); }
    operator T() const { return get(); }
    Relaxed& operator+=(T d) { return *this = T(get() + d); }
    Relaxed& operator-=(T d) { return *this = T(get() - d); }
};
static_assert(sizeof(Relaxed<std::uint16_t>) == 2, "cells must stay one contiguous array of 16-bit values");

struct TextScreen {
    std::uint16_t columns = 80;
    std::uint16_t rows = 25;
    std::uint32_t foreground = 7;
    std::uint32_t background = 0;
    std::int16_t print_top = 1;
    std::int16_t print_bottom = 24;
    Relaxed<std::int16_t> cursor_column = 1;
    Relaxed<std::int16_t> cursor_row = 1;
    Relaxed<std::uint8_t> cursor_visible = 0;
    std::vector<Relaxed<std::uint16_t>> cells;
    std::uint8_t hold_state = 0;
};

TextScreen make_text_screen(int columns = 80, int rows = 25);

// The screen the window shows, created at start-up, and the screen printing goes to. Only the
// program thread writes either; the front end's thread reads the visible screen's cells and
// cursor for a frame without a lock (each is a relaxed atomic, so a frame may show a print half
// done and the next one shows it finished).
extern TextScreen visible_screen;
// Set by every print, copy and cursor change (program thread); taken by the front end's thread
// just before it renders, so a change made during a render is seen by the next one. The first
// change after a render tells the platform a frame waits (wake).
extern std::atomic<bool> screen_changed;
void mark_screen_changed();
TextScreen& output_target();
void set_output_target(TextScreen& screen);
// A blank visible screen, and printing going to it again.
void reset_text_screens();

// Printing: every operation writes the output target, as the original's did; line input points
// the target at a copy to redraw a line.
void print_text(std::string_view text, bool end_line);
void make_fit(std::string_view text);
void new_line();
void clear_screen();

// Screens as values: made, copied, and read; none of these prints.
std::uint8_t text_attribute(const TextScreen& s);
std::uint16_t blank_cell(const TextScreen& s);
TextScreen clone(const TextScreen& s);
void copy_cells_from(TextScreen& to, const TextScreen& from);

// The visible screen's rows to the news (screen_news.h), where a front end takes it: whenever the
// program waits (a clear or a scroll notes the rows it takes away by itself).
void note_screen();

// Reads back one row as text (character bytes, trailing blanks removed).
std::string row_text(const TextScreen& s, int row);
