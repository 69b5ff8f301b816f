#include "core/game/game_state.h"
#include "core/host/host.h"
#include "platform/x11/x11_platform.h"

int main(int argc, char** argv) {
    platform = &x11_platform;
    program_routine = run_game;
    return host_main(argc, argv);
}
