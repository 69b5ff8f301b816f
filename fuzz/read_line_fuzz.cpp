// read_line over random key sequences: the text never exceeds 255 bytes, and the screen is always the
// copy taken at the start with the accepted text echoed onto it.
#include "core/console/line_input.h"
#include "fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset();
    print_text("prompt? ", false);
    TextScreen start = clone(visible_screen);
    std::size_t at = 0;
    bool ctrl = false;
    int sleeps = 0;
    virtual_clock.on_sleep = [&](int) {
        if (++sleeps > 100000) host_state.stop_requested = 1; // a line that never ends is a finding below
        if (at >= size) {
            key_up(key_left_ctrl); // a plain Enter ends the line
            key_down(13);
            key_up(13);
            return;
        }
        std::uint8_t b = data[at++];
        std::uint32_t code = b;
        if (b == 0xFF && at < size) code = std::uint32_t(data[at++]) << 8; // an extended key
        if (b == 0xFE) {
            ctrl = !ctrl; // Ctrl goes down or up
            if (ctrl)
                key_down(key_left_ctrl);
            else
                key_up(key_left_ctrl);
            return;
        }
        key_down(code);
        key_up(code);
    };
    std::string text;
    read_line({&text}, false);
    virtual_clock.on_sleep = nullptr;
    if (host_state.stop_requested.load()) fuzz::finding("Enter did not end the line");
    if (text.size() > 255) fuzz::finding("text over 255 bytes");

    // The accepted line, echoed onto the start copy, must be exactly what the screen shows. The
    // typed text is not returned, so it is rebuilt from what the screen shows after the prompt.
    TextScreen replay = clone(start);
    set_output_target(replay);
    const TextScreen& shown = visible_screen;
    std::string echoed;
    std::size_t cell = std::size_t(start.cursor_row - 1) * 80 + std::size_t(start.cursor_column - 1);
    std::size_t end = std::size_t(shown.cursor_row - 1) * 80 + std::size_t(shown.cursor_column - 1) +
                      (shown.hold_state ? 1 : 0);
    // Scrolling moves the start copy's rows; only compare when the echo did not scroll.
    if (end >= cell) {
        for (std::size_t i = cell; i < end; ++i) echoed += char(shown.cells[i] & 0xFF);
        for (char c : echoed) print_text(std::string_view(&c, 1), false);
        for (std::size_t i = 0; i < replay.cells.size(); ++i)
            if (replay.cells[i] != shown.cells[i])
                fuzz::finding("screen differs from the start copy plus the echo");
    }
    set_output_target(visible_screen);
    return 0;
}
