#include "core/game/game_state.h"
#include "core/host/host.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/web_platform.h"
#else
#include "core/host/command_line.h"
#include "platform/posix/posix.h"
#include "platform/terminal/terminal_front_end.h"
#include "platform/x11/x11_front_end.h"

#include <cstdio>
#include <cstring>
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    the_system = &web_system;
    the_front_end = &web_front_end;
#else
    CommandLine line = read_command_line(argc, argv);
    switch (line.action) {
    case CommandLine::Action::help: std::fputs(help_text(), stdout); return 0;
    case CommandLine::Action::version: std::puts(version_text().c_str()); return 0;
    case CommandLine::Action::refuse:
        std::fprintf(stderr, "%s\n", refusal_text(line.refused).c_str());
        return exit_usage;
    case CommandLine::Action::play: break;
    }
    the_system = &posix_system;
    the_front_end = line.terminal ? &terminal_front_end : &x11_front_end;
    // --terminal is ours: the window toolkit sees only its own options.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--terminal") == 0) {
            for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
#endif
    return host_main(argc, argv, run_game);
}
