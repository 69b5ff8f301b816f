#include "core/game/game_state.h"
#include "core/host/host.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/web_platform.h"
#else
#include "platform/terminal/terminal_platform.h"
#include "platform/x11/x11_platform.h"

#include <cstring>
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    platform = &web_platform;
#else
    platform = &x11_platform;
    // --terminal plays in the terminal instead of a window; the flag goes before the window
    // system sees the arguments.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--terminal") == 0) {
            platform = &terminal_platform;
            for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
#endif
    program_routine = run_game;
    return host_main(argc, argv);
}
