#!/usr/bin/env bash
# Fails, naming the file and the include, when an include breaks the layering of the folders:
#   - a file includes only its own folder and the folders below it, bottom first:
#       core/runtime  core/console  core/game  core/host  platform/posix|openal  platform/x11|web|terminal  main.cpp
#   - nothing under core/ includes anything under platform/;
#   - a platform includes from core/ only the seam: core/runtime/platform.h and core/host/port.h;
#   - no X11, GL, GLX, GLU, GLUT, GLEW, OpenAL or curses/terminfo header is included under core/;
#   - project headers never include each other in a circle.
# A new folder must be given a layer here.
# usage: tools/check_layers.sh [ROOT]   (ROOT: the source tree, default this checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

layer_of() {
  case "$1" in
  core/runtime/*) echo 0 ;;
  core/console/*) echo 1 ;;
  core/game/*) echo 2 ;;
  core/host/*) echo 3 ;;
  platform/posix/* | platform/openal/*) echo 4 ;;
  platform/x11/* | platform/web/* | platform/terminal/*) echo 5 ;;
  main.cpp) echo 6 ;;
  *) echo none ;;
  esac
}
folder_of() { [ "$1" = main.cpp ] && echo . || dirname "$1"; }
is_seam() { [ "$1" = core/runtime/platform.h ] || [ "$1" = core/host/port.h ]; }

status=0
fail() {
  echo "check_layers: $*"
  status=1
}
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.loop"' EXIT
while read -r file; do
  mine=$(layer_of "$file")
  if [ "$mine" = none ]; then
    fail "$file is in no layer; give its folder one in tools/check_layers.sh"
    continue
  fi
  while read -r kind included; do
    if [ "$kind" = system ]; then
      case "$file:$included" in
      core/*:X11/* | core/*:GL/* | core/*:AL/* | core/*:GLFW/* | core/*:EGL/* | core/*:term.h | core/*:curses.h | core/*:ncurses*)
        fail "$file includes <$included>: no window-system, terminal, GL or OpenAL header belongs in core/" ;;
      esac
      continue
    fi
    theirs=$(layer_of "$included")
    if [ "$theirs" = none ]; then
      fail "$file includes \"$included\", which is in no layer"
    elif [[ $file == core/* && $included == platform/* ]]; then
      fail "$file includes \"$included\": nothing under core/ includes a platform"
    elif [[ $file == platform/* && $included == core/* ]] && ! is_seam "$included"; then
      fail "$file includes \"$included\": a platform includes from core/ only the seam (core/runtime/platform.h, core/host/port.h)"
    elif [ "$theirs" -gt "$mine" ] ||
      { [ "$theirs" = "$mine" ] && [ "$(folder_of "$file")" != "$(folder_of "$included")" ]; }; then
      fail "$file includes \"$included\": a file includes only its own folder and the folders below it"
    fi
    echo "$file $included" >>"$edges"
  done < <(sed -n -e 's/^#include "\([^"]*\)".*/project \1/p' -e 's/^#include <\([^>]*\)>.*/system \1/p' "$file")
done < <(find core platform -name '*.h' -o -name '*.cpp' | sort; echo main.cpp)
# tsort reports a loop among the header edges, if there is one.
if ! grep -E '\.h .*\.h$' "$edges" | tsort >/dev/null 2>"$edges.loop"; then
  fail "headers include each other in a circle:"
  cat "$edges.loop"
fi
[ "$status" = 0 ] && echo "check_layers: every include points down"
exit "$status"
