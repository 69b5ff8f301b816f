#include "core/game/game_state.h"
#include "core/host/command_line.h"
#include "core/host/host.h"
#include "core/seam/sound.h"
#include "platform/front_ends.h"

#include <cstdio>

int main(int argc, char** argv) {
    int front_end = 0; // where no command line is read, the default
    if constexpr (command_line_read) {
        CommandLine line = read_command_line(argc, argv, front_ends, front_end_count);
        switch (line.action) {
        case CommandLine::Action::help:
            std::fputs(help_text(front_ends, front_end_count).c_str(), stdout);
            return 0;
        case CommandLine::Action::version: std::puts(version_text().c_str()); return 0;
        case CommandLine::Action::refuse:
            std::fputs((refusal_text(line.refused) + "\n").c_str(), stderr);
            return exit_usage;
        case CommandLine::Action::play: break;
        }
        front_end = line.front_end;
    }
    const FrontEndEntry& chosen = *front_ends[front_end];
    the_system = chosen.system;
    the_front_end = chosen.front_end;
    the_sound = chosen.sound;
    if constexpr (command_line_read)
        drop_front_end_option(argc, argv, chosen); // the toolkit sees only its own options
    return host_main(argc, argv, run_game);
}
