#!/usr/bin/env bash
# The layer check passes on this tree and fails, naming the file and the include, on a planted
# violation of each of its rules. Each plant goes into a fresh copy of core/, platform/ and main.cpp.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
total=0
failed=0

fresh_copy() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  cp -r "$here/core" "$here/platform" "$here/main.cpp" "$work/tree/"
}

# plant DESCRIPTION FILE LINE EXPECTED: appends LINE to FILE in a fresh copy; the check must fail
# and print EXPECTED.
plant() {
  total=$((total + 1))
  fresh_copy
  mkdir -p "$(dirname "$work/tree/$2")"
  printf '%s\n' "$3" >>"$work/tree/$2"
  local out
  if out=$("$here/tools/check_layers.sh" "$work/tree" 2>&1); then
    echo "FAIL $1: the check passed"
    failed=$((failed + 1))
  elif ! grep -qF -- "$4" <<<"$out"; then
    echo "FAIL $1: expected \"$4\" in:"
    echo "$out"
    failed=$((failed + 1))
  else
    echo "ok   $1"
  fi
}

total=$((total + 1))
fresh_copy
if "$here/tools/check_layers.sh" "$work/tree" >/dev/null; then echo "ok   the tree as it is passes"; else
  echo "FAIL the tree as it is does not pass"
  failed=$((failed + 1))
fi

plant "an include up a layer" core/console/text_screen.cpp '#include "core/host/host.h"' \
  'core/console/text_screen.cpp includes "core/host/host.h": a file includes only its own folder and the folders below it'
plant "the core including a platform" core/runtime/clock.cpp '#include "platform/posix/posix.h"' \
  'core/runtime/clock.cpp includes "platform/posix/posix.h": nothing under core/ includes a platform'
plant "a platform including the core beyond the seam" platform/x11/window.cpp '#include "core/console/frames.h"' \
  'platform/x11/window.cpp includes "core/console/frames.h": a platform includes from core/ only the seam'
plant "a front end including another front end" platform/tty/tty_io.cpp '#include "platform/x11/x11.h"' \
  'platform/tty/tty_io.cpp includes "platform/x11/x11.h": a platform folder includes only pieces that hold no front end'
plant "a new front end's folder including another" platform/braille/braille_front_end.cpp \
  "$(printf '%s\n' '#include "platform/web/web_platform.cpp"' 'extern const FrontEndEntry braille_front_end_entry = {};')" \
  'platform/braille/braille_front_end.cpp includes "platform/web/web_platform.cpp": a platform folder includes only pieces'
plant "main naming a front end" main.cpp '#include "platform/tty/tty.h"' \
  'main.cpp includes "platform/tty/tty.h": main.cpp includes from platform/ only the list of front ends'
plant "a shared piece including a front end" platform/posix/posix.cpp '#include "platform/tty/tty.h"' \
  'platform/posix/posix.cpp includes "platform/tty/tty.h": a platform folder includes only pieces'
plant "an OpenAL header in the core" core/console/tones.cpp '#include <AL/al.h>' \
  'core/console/tones.cpp includes <AL/al.h>: no window-system, terminal, GL or OpenAL header belongs in core/'
plant "an X11 header in the core" core/host/port.cpp '#include <X11/Xlib.h>' \
  'core/host/port.cpp includes <X11/Xlib.h>'
plant "a GL header in the core" core/console/frames.cpp '#include <GL/gl.h>' \
  'core/console/frames.cpp includes <GL/gl.h>'
plant "a terminfo header in the core" core/console/text_screen.cpp '#include <term.h>' \
  'core/console/text_screen.cpp includes <term.h>'
plant "a folder with no layer" core/extra/thing.cpp '#include "core/runtime/clock.h"' \
  'core/extra/thing.cpp is in no layer'
# errors.cpp includes clock.h; each plant closes a circle within one folder, the second through
# sources alone (a module calling up into one that calls it).
plant "headers in a circle" core/runtime/clock.h '#include "core/runtime/errors.h"' \
  'modules include each other in a circle'
plant "sources in a circle" core/runtime/clock.cpp '#include "core/runtime/errors.h"' \
  'modules include each other in a circle'
plant "a platform including the seam's own code" platform/tty/tty_io.cpp '#include "core/runtime/seam.h"' \
  'a platform includes from core/ only the seam'

echo "check_layers: $failed of $total checks failed"
[ "$failed" = 0 ]
