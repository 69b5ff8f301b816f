// The browser: both halves of the seam on the page's one thread (page/page.js). The system: the
// page's clock, waits that yield to the page (ASYNCIFY), the browser's storage for the table. The
// front end: a canvas, the page's key events, Web Audio and a dialog for the boxes.
#pragma once
#include "core/seam/front_end.h"
#include "core/seam/system.h"

extern const System web_system;
extern const FrontEnd web_front_end;
