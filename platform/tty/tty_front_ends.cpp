// The game in the terminal it was started from, two ways: the page as cells (--terminal) and the
// screens' news as lines (--plain). One loop, one set of modes and one end; POSIX's system, and
// sound through OpenAL or silence where the machine has none.
#include "platform/openal/openal_audio.h"
#include "platform/posix/posix.h"
#include "platform/tty/tty_state.h"

namespace {

bool terminal_start(int&, char**) { return tty_start(cells_painter); }
bool plain_start(int&, char**) { return tty_start(news_painter); }

constexpr FrontEnd with_start(bool (*start)(int&, char**), bool says_news) {
    return {
        .start = start,
        .open_display = tty_open_display,
        .run = tty_run,
        .wake = wake_loop, // a frame, or the box the core keeps: the loop shows it
        .give_back = tty_give_back,
        .says_news = says_news,
    };
}

const FrontEnd terminal_front_end = with_start(terminal_start, false);
const FrontEnd plain_front_end = with_start(plain_start, true); // it says each screen's news

} // namespace

extern const FrontEndEntry terminal_front_end_entry = {
    .name = "terminal",
    .option = "--terminal",
    .help = "  --terminal  play in this terminal instead of a window: no display needed\n"
            "              (over ssh, say); the terminal needs 80 x 24 or more\n",
    .toolkit_options_with_value = nullptr,
    .toolkit_flags = nullptr,
    .toolkit_help = "",
    .front_end = &terminal_front_end,
    .system = &posix_system,
    .sound = &openal_sound_or_silence, // a game in a terminal plays on where the machine has no sound
};

extern const FrontEndEntry plain_front_end_entry = {
    .name = "plain lines",
    .option = "--plain",
    .help = "  --plain     play as plain lines on standard output, each screen's new lines\n"
            "              once: for screen readers, dumb terminals (TERM=dumb) and logs;\n"
            "              keys are read from standard input, a terminal or a pipe\n",
    .toolkit_options_with_value = nullptr,
    .toolkit_flags = nullptr,
    .toolkit_help = "",
    .front_end = &plain_front_end,
    .system = &posix_system,
    .sound = &openal_sound_or_silence, // a game in a terminal plays on where the machine has no sound
};
