// The browser: a canvas, the page's key events, Web Audio, dialogs and the browser's storage, all
// on the page's main thread (page/page.js); the program's threads run as workers.
#pragma once
#include "core/runtime/platform.h"

extern const Platform web_platform;
