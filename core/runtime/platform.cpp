#include "core/runtime/platform.h"

const Platform* platform = nullptr;

void platform_end(int status) {
    platform->end(status);
    __builtin_trap(); // a platform's end does not return; this only keeps the promise
}
