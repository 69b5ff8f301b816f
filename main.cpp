#include "game/game_state.h"
#include "host/host.h"

int main(int argc, char** argv) {
    program_routine = run_game;
    return host_main(argc, argv);
}
