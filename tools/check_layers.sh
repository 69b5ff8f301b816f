#!/usr/bin/env bash
# Fails, naming the file and the include, when an include breaks the layering of the folders:
#   - a file includes only its own folder and the folders below it, bottom first:
#       core/seam  core/runtime  core/console  core/game  core/host  platform/<any folder>
#       platform/front_ends.h (the list of front ends)  main.cpp
#   - nothing under core/ includes anything under platform/;
#   - a platform includes from core/ only the seam: the headers in core/seam/;
#   - a folder under platform/ includes another only when that one holds no front end (a piece
#     front ends share, as posix/ and openal/): no front end builds on another;
#   - main.cpp includes from platform/ only the list, so it names no front end;
#   - no X11, GL, GLX, GLU, GLUT, GLEW, OpenAL or curses/terminfo header is included under core/;
#   - no circle of modules (a header and its source are one module: x.h and x.cpp), so no source
#     calls up into a module that calls it.
# A folder under platform/ holds a front end when one of its files defines NAME_front_end_entry.
# usage: tools/check_layers.sh [ROOT]   (ROOT: the source tree, default this checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

layer_of() {
  case "$1" in
  core/seam/*) echo 0 ;;
  core/runtime/*) echo 1 ;;
  core/console/*) echo 2 ;;
  core/game/*) echo 3 ;;
  core/host/*) echo 4 ;;
  platform/*/*) echo 5 ;;
  platform/front_ends.h | platform/front_ends.cpp) echo 6 ;;
  main.cpp) echo 7 ;;
  *) echo none ;;
  esac
}
folder_of() { [ "$1" = main.cpp ] && echo . || dirname "$1"; }
is_seam() { [[ $1 == core/seam/*.h ]]; }
module_of() { echo "${1%.*}"; }
# The platform folder a file is in ("platform/x11"), or nothing.
platform_folder() { [[ $1 == platform/*/* ]] && echo "$1" | cut -d/ -f1-2 || true; }
front_end_folders=$(grep -lE '^(extern )?const FrontEndEntry [a-z0-9_]+_front_end_entry *=' -r platform \
  --include='*.cpp' 2>/dev/null | cut -d/ -f1-2 | sort -u || true)
holds_front_end() { grep -qxF -- "$1" <<<"$front_end_folders"; }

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
      fail "$file includes \"$included\": a platform includes from core/ only the seam (core/seam/)"
    elif [ "$file" = main.cpp ] && [[ $included == platform/*/* ]]; then
      fail "$file includes \"$included\": main.cpp includes from platform/ only the list of front ends"
    elif [ "$mine" = 5 ] && [ "$theirs" = 5 ] && [ "$(platform_folder "$file")" != "$(platform_folder "$included")" ]; then
      holds_front_end "$(platform_folder "$included")" &&
        fail "$file includes \"$included\": a platform folder includes only pieces that hold no front end"
    elif [ "$theirs" -gt "$mine" ] ||
      { [ "$theirs" = "$mine" ] && [ "$(folder_of "$file")" != "$(folder_of "$included")" ]; }; then
      fail "$file includes \"$included\": a file includes only its own folder and the folders below it"
    fi
    [ "$(module_of "$file")" != "$(module_of "$included")" ] &&
      echo "$(module_of "$file") $(module_of "$included")" >>"$edges"
  done < <(sed -n -e 's/^#include "\([^"]*\)".*/project \1/p' -e 's/^#include <\([^>]*\)>.*/system \1/p' "$file")
done < <(find core platform -name '*.h' -o -name '*.cpp' | sort; echo main.cpp)
# tsort reports a loop among the modules, if there is one.
if ! tsort "$edges" >/dev/null 2>"$edges.loop"; then
  fail "modules include each other in a circle:"
  cat "$edges.loop"
fi
[ "$status" = 0 ] && echo "check_layers: every include points down"
exit "$status"
