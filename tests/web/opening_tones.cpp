// Writes to standard output the tone blocks the core hands its audio output for the opening tones
// of a deal with level scores (the first deal), as little-endian 16-bit stereo: what the desktop
// hands OpenAL, and what the browser tests expect the page to hand Web Audio.
#include "core/console/tones.h"
#include "core/game/game_state.h"
#include "core/host/host.h"
#include "core/runtime/clock.h"
#include "test_platform.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<std::int16_t> handed;

} // namespace

int main() {
    use_test_platform();
    audio_recorder = [](const std::int16_t* frames, int count) {
        handed.insert(handed.end(), frames, frames + count * 2);
    };
    reset_process_state();
    audio_open();
    install_virtual_clock(10000);
    GameState g;
    play_opening_tones(g);   // 0 to 0: high, rest, high
    virtual_clock.now += 21; // the tail is flushed after 20 ms of quiet
    while (audio_service()) virtual_clock.now += 16;
    remove_virtual_clock();
    return std::fwrite(handed.data(), 2, handed.size(), stdout) == handed.size() ? 0 : 1;
}
