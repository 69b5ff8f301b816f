#include "core/game/game_state.h"
#include "core/host/host.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/web_platform.h"
#else
#include "platform/x11/x11_platform.h"
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    platform = &web_platform;
#else
    platform = &x11_platform;
#endif
    program_routine = run_game;
    return host_main(argc, argv);
}
