#include "core/seam/front_end.h"
#include "core/seam/sound.h"
#include "core/seam/system.h"

#include <atomic>

const System* the_system = nullptr;
const FrontEnd* the_front_end = nullptr;
const SoundOutput* the_sound = nullptr;

// Every end of the process, from any thread: what the front end took is given back once, then the
// system ends. The first end wins; a thread that ends at the same moment is the system's to hold
// until then (the page's housekeeping must never wait, so the waiting is not done here).
void system_end(int status) {
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        the_system->end(end_under_way);
        __builtin_trap(); // it does not return
    }
    if (the_front_end && the_front_end->give_back) the_front_end->give_back();
    the_system->end(status);
    __builtin_trap(); // a system's end does not return; this only keeps the promise
}
