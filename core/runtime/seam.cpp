#include "core/seam/front_end.h"
#include "core/seam/system.h"

const System* the_system = nullptr;
const FrontEnd* the_front_end = nullptr;

void system_end(int status) {
    if (the_front_end && the_front_end->give_back) the_front_end->give_back();
    the_system->end(status);
    __builtin_trap(); // a system's end does not return; this only keeps the promise
}
