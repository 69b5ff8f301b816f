#!/usr/bin/env bash
# Builds the Debian package and checks it as a player would meet it, without installing anything
# into the machine's own folders: the package unpacked into a temporary root, a temporary HOME, and
# a private X server. Also checks `cmake --install` into a temporary prefix.
set -uo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
export ALSOFT_DRIVERS=null

total=0
failed=0
check() { # check DESCRIPTION COMMAND...
  total=$((total + 1))
  if "${@:2}"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    failed=$((failed + 1))
  fi
}

work=$(mktemp -d)
trap 'pkill -P $$ 2>/dev/null; rm -rf "$work"' EXIT

deb=$(tools/package.sh) || {
  echo "FAIL the package did not build"
  exit 1
}
check "package.sh prints one package" test "$(printf '%s\n' "$deb" | wc -l)" = 1
root=$work/root
dpkg-deb -x "$deb" "$root"

check "the program is under /usr/lib/numbers" test -x "$root/usr/lib/numbers/numbers"
check "the launcher is in /usr/games" test -x "$root/usr/games/numbers"
check "the marker is beside the program" test -f "$root/usr/lib/numbers/numbers.installed"
for size in 16 32 48 64 128 256; do
  check "a ${size}x${size} icon" test -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/numbers.png"
done
check "desktop-file-validate passes" desktop-file-validate "$root/usr/share/applications/local.numbers.numbers.desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net "$root/usr/share/metainfo/local.numbers.numbers.metainfo.xml"
check "lintian finds no errors" lintian --fail-on error "$deb"
# Every tag lintian has, down to pedantic and informational ones, is either mended or overridden in
# the package itself, each override with the reason for it on the comment line above it.
overrides_have_reasons() {
  local file=$root/usr/share/lintian/overrides/numbers previous=""
  [ -f "$file" ] || return 0
  while IFS= read -r line; do
    case "$line" in
    "" | "#"*) ;;
    *) case "$previous" in "#"?*) ;; *) echo "override without a reason: $line"; return 1 ;; esac ;;
    esac
    previous=$line
  done <"$file"
}
lintian_is_quiet() {
  lintian --pedantic --display-info "$deb" >"$work/lintian" 2>&1
  ! grep -E '^[EWIPX]: ' "$work/lintian" && overrides_have_reasons
}
check "lintian --pedantic --display-info reports no tag but those overridden with a reason" lintian_is_quiet
# The program is hardened as Debian builds it: bound at load time, fortified calls, and stripped of
# the compiler's comment.
program=$root/usr/lib/numbers/numbers
check "the program is bound now" sh -c "readelf -d '$program' | grep -q 'FLAGS.*BIND_NOW'"
check "the program calls fortified functions" sh -c "readelf --dyn-syms -W '$program' | grep -q '__[a-z_]*_chk'"
check "the program keeps no .comment section" sh -c "! readelf -S -W '$program' | grep -q ' \.comment '"
check "the program keeps no symbol table" sh -c "! readelf -S -W '$program' | grep -q ' \.symtab '"

# The manual page as man and mandoc render it: no warning from either, and every word it shows is
# a word of its source (macros that alternate fonts glue their arguments into one word otherwise).
man_quietly() { # man_quietly COMMAND...: fails on anything on standard error
  "$@" >"$work/man.out" 2>"$work/man.err"
  local status=$?
  grep -v '^running with root privileges is not recommended!$' "$work/man.err" >"$work/man.warnings"
  cat "$work/man.warnings"
  [ $status = 0 ] && [ ! -s "$work/man.warnings" ]
}
check "man -l renders the manual page without a warning" man_quietly man --warnings -l packaging/numbers.6
check "mandoc's lint finds no warning in the manual page" man_quietly mandoc -T lint -W warning packaging/numbers.6
words_apart() { # words_apart RENDERED: each word shown is a word of the source
  python3 - packaging/numbers.6 "$1" <<'PY'
import re, sys
source = open(sys.argv[1], encoding="utf-8").read()
# Font and character escapes stand between words, never inside one.
source = re.sub(r"\\f[BIRP]|\\\(..|\\-|\\&", " ", source)
known = set(re.findall(r"[A-Za-z]+", source))
shown = set(re.findall(r"[A-Za-z]+", open(sys.argv[2], encoding="utf-8").read()))
glued = sorted(shown - known)
if glued:
    print("words the source does not have:", " ".join(glued))
sys.exit(1 if glued else 0)
PY
}
MANWIDTH=400 man --no-hyphenation --no-justification -l packaging/numbers.6 2>/dev/null | col -b >"$work/man.txt"
check "man -l shows the manual page's words apart" words_apart "$work/man.txt"
mandoc -T utf8 -O width=400 packaging/numbers.6 | col -b >"$work/mandoc.txt"
check "mandoc shows the manual page's words apart" words_apart "$work/mandoc.txt"
check "the run-time dependencies were found" sh -c "dpkg-deb -f '$deb' Depends | grep -q libopenal1"

# Starts a program (the launcher, say), waits for the game's window, notes the folder the program
# works in (where it opens numhisco.dat), then ends it.
# start_and_see_window PROGRAM [VAR=VALUE...]
start_and_see_window() {
  local program=$1
  shift
  rm -f "$work/cwd"
  env "$@" "$program" >"$work/launcher.log" 2>&1 &
  local pid=$!
  local seen=1
  if timeout 10 xdotool search --sync --onlyvisible --name '^Untitled$' >/dev/null; then
    seen=0
    readlink "/proc/$pid/cwd" >"$work/cwd"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $seen
}
# start_until_file PROGRAM FILE [VAR=VALUE...]: starts it and waits up to 20 s for FILE to appear.
start_until_file() {
  local program=$1 file=$2
  shift 2
  env "$@" "$program" >"$work/launcher.log" 2>&1 &
  local pid=$! waited=0
  while [ ! -e "$file" ] && [ $waited -lt 200 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  test -e "$file"
}
works_in() { [ "$(cat "$work/cwd" 2>/dev/null)" = "$1" ]; }
no_program_under() { ! find "$1" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | grep -q .; }

home=$work/home
mkdir -p "$home"
data=$home/.local/share/numbers
check "the unpacked launcher opens the window" start_and_see_window "$root/usr/games/numbers" -u XDG_DATA_HOME HOME="$home"
check "the installed program works in the player's data folder" works_in "$data"
check "no copy of the program anywhere under the home" no_program_under "$home"

# The real table written there: the host's probe, put beside the installed program, reads the
# table and shows it, which makes a missing table an empty file.
probe=build/tests/host_probe
[ -x "$probe" ] || cmake --build build --target host_probe >/dev/null
cp "$probe" "$root/usr/lib/numbers/host_probe"
check "the table is made in the player's data folder" start_until_file "$root/usr/lib/numbers/host_probe" \
  "$data/numhisco.dat" -u XDG_DATA_HOME HOME="$home" NUMBERS_PROBE=show_table
check "no table beside the installed program" test ! -e "$root/usr/lib/numbers/numhisco.dat"
rm -f "$root/usr/lib/numbers/host_probe" "$data/numhisco.dat"

# A player with a table already in the folder, and something else there called numbers.
head -c 123 /dev/urandom >"$data/numhisco.dat"
table_sum=$(sha256sum <"$data/numhisco.dat")
mkdir "$data/numbers"
check "a table already in the data folder: the window opens" start_and_see_window "$root/usr/games/numbers" -u XDG_DATA_HOME HOME="$home"
check "the table already there is kept byte for byte" test "$(sha256sum <"$data/numhisco.dat")" = "$table_sum"
check "and is the one used" works_in "$data"
check "what else is in the folder stays" test -d "$data/numbers"
rmdir "$data/numbers"

xdg=$work/xdg
check "XDG_DATA_HOME is honoured" start_and_see_window "$root/usr/games/numbers" HOME="$home" XDG_DATA_HOME="$xdg"
check "the program works in XDG_DATA_HOME/numbers" works_in "$xdg/numbers"
rm -rf "$home/.local"
(cd "$work" && check "a relative XDG_DATA_HOME is ignored" start_and_see_window "$root/usr/games/numbers" HOME="$home" XDG_DATA_HOME=relative)
check "the program then works in HOME's data folder" works_in "$data"
check "nothing is made in the relative folder" test ! -e "$work/relative"

# The installed launcher with --terminal plays in a terminal (tmux's), with no X server, and keeps
# the table in the same data folder as the window does.
in_terminal_with_launcher() {
  local socket=numbers-package-$$
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "env -u DISPLAY -u XDG_DATA_HOME HOME='$home' ALSOFT_DRIVERS=null '$root/usr/games/numbers' --terminal" || return 1
  local waited=0 seen=1
  while [ $waited -lt 200 ]; do
    if tmux -L "$socket" capture-pane -p | grep -qx 'numbers--(a)automatic (m)manual?'; then
      seen=0
      local pid
      pid=$(pgrep -f "^$root/usr/(games/\.\./)?lib/numbers/numbers --terminal" | head -1)
      readlink "/proc/$pid/cwd" >"$work/cwd"
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  tmux -L "$socket" send-keys C-c
  sleep 0.5
  tmux -L "$socket" kill-server 2>/dev/null
  return $seen
}
rm -rf "$home/.local"
check "the unpacked launcher's --terminal plays in a terminal without X" in_terminal_with_launcher
check "and works in the player's data folder" works_in "$data"
check "the run-time dependencies name the terminal's library" sh -c "dpkg-deb -f '$deb' Depends | grep -q libtinfo6"

# A file where the folder must go: status 73 and one line, at once.
touch "$work/a-file"
ends_with_73() {
  timeout 20 env HOME="$home" XDG_DATA_HOME="$work/a-file" "$root/usr/games/numbers" 2>"$work/err"
  [ $? = 73 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q "^numbers: cannot use the folder for the high-score table" "$work/err"
}
check "a data folder that cannot be made ends with 73 and one line" ends_with_73

# A program that was not installed keeps its table beside itself, as a build folder's does.
check "the build folder's program opens the window" start_and_see_window "$PWD/build-package/numbers" HOME="$home"
check "and works beside itself" works_in "$PWD/build-package"

# cmake --install into a prefix of its own, the launcher in bin.
prefix=$work/prefix
cmake -S . -B build-package -DNUMBERS_LAUNCHER_DIR=bin >/dev/null && cmake --build build-package >/dev/null &&
  cmake --install build-package --prefix "$prefix" >/dev/null
check "cmake --install puts the launcher in bin" test -x "$prefix/bin/numbers"
check "cmake --install puts the program in lib/numbers" test -x "$prefix/lib/numbers/numbers"
check "cmake --install puts the menu entry in share/applications" test -s "$prefix/share/applications/local.numbers.numbers.desktop"
check "cmake --install puts the metainfo in share/metainfo" test -s "$prefix/share/metainfo/local.numbers.numbers.metainfo.xml"
check "cmake --install puts the README in share/doc/numbers" test -s "$prefix/share/doc/numbers/README.md"
check "the README's documents beside it" test -s "$prefix/share/doc/numbers/docs/playing.md"
check "cmake --install puts the marker beside the program" test -f "$prefix/lib/numbers/numbers.installed"
rm -rf "$home/.local"
check "the installed launcher opens the window" start_and_see_window "$prefix/bin/numbers" -u XDG_DATA_HOME HOME="$home"
check "and works in the player's data folder" works_in "$data"
check "with no copy of the program under the home" no_program_under "$home"
cmake -S . -B build-package -DNUMBERS_LAUNCHER_DIR=games >/dev/null

echo "package: $failed tests failed out of $total"
[ -n "${NUMBERS_TEST_SUMMARY:-}" ] && echo "package: $failed tests failed out of $total" >>"$NUMBERS_TEST_SUMMARY"
[ "$failed" = 0 ]
