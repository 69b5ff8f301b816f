#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer, or when project headers include
# each other in a circle. The layers, bottom first:
#   0  host state, clock and waits, program thread, errors and message boxes, font, number text
#   1  text screen, frames, keyboard and key buffer, pause, line input, files, random, tones
#   2  the game
#   3  the window, the X11 layer, start-up and shutdown, main.cpp
# A new file must be given a layer here.
set -euo pipefail
cd "$(dirname "$0")/.."

layer_of() {
  case "$1" in
  host/host_state.* | io/clock.* | host/program_thread.* | host/errors.* | host/message_box.* | \
    console/font.* | console/number_text.*) echo 0 ;;
  console/text_screen.* | console/frames.* | io/keyboard.* | io/pause.* | io/line_input.* | \
    io/binary_file.* | io/random.* | host/tones.*) echo 1 ;;
  game/*) echo 2 ;;
  console/window.* | host/platform_x11.* | host/host.* | main.cpp) echo 3 ;;
  *) echo none ;;
  esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for file in console/* io/* host/* game/* main.cpp; do
  mine=$(layer_of "$file")
  if [ "$mine" = none ]; then
    echo "check_layers: $file has no layer; add it to tools/check_layers.sh"
    status=1
    continue
  fi
  while read -r included; do
    theirs=$(layer_of "$included")
    if [ "$theirs" = none ]; then
      echo "check_layers: $file includes $included, which has no layer"
      status=1
    elif [ "$theirs" -gt "$mine" ]; then
      echo "check_layers: $file (layer $mine) includes $included (layer $theirs), a higher layer"
      status=1
    fi
    echo "$file $included" >>"$edges"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
# tsort reports a loop among the header edges, if there is one.
if ! grep -E '\.h .*\.h$' "$edges" | tsort >/dev/null 2>"$edges.loop"; then
  echo "check_layers: headers include each other in a circle:"
  cat "$edges.loop"
  status=1
fi
rm -f "$edges.loop"
[ "$status" = 0 ] && echo "check_layers: every include points down"
exit "$status"
