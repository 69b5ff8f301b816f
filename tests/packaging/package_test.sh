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
root=$work/root
dpkg-deb -x "$deb" "$root"

check "the program is under /usr/lib/numbers" test -x "$root/usr/lib/numbers/numbers"
check "the launcher is in /usr/games" test -x "$root/usr/games/numbers"
for size in 16 32 48 64 128 256; do
  check "a ${size}x${size} icon" test -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/numbers.png"
done
check "desktop-file-validate passes" desktop-file-validate "$root/usr/share/applications/local.numbers.numbers.desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net "$root/usr/share/metainfo/local.numbers.numbers.metainfo.xml"
check "lintian finds no errors" lintian --fail-on error "$deb"
check "the run-time dependencies were found" sh -c "dpkg-deb -f '$deb' Depends | grep -q libopenal1"

# Starts the launcher, waits for the game's window, then ends the program.
# start_and_see_window LAUNCHER [VAR=VALUE...]
start_and_see_window() {
  local launcher=$1
  shift
  env "$@" "$launcher" >"$work/launcher.log" 2>&1 &
  local pid=$!
  local seen=1
  timeout 10 xdotool search --sync --onlyvisible --name '^Untitled$' >/dev/null && seen=0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $seen
}
inode() { stat -c %i "$1"; }

home=$work/home
mkdir -p "$home"
data=$home/.local/share/numbers
check "the unpacked launcher opens the window" start_and_see_window "$root/usr/games/numbers" -u XDG_DATA_HOME HOME="$home"
check "the copy and its folder are made" test -x "$data/numbers"
check "the copy equals the installed program" cmp -s "$data/numbers" "$root/usr/lib/numbers/numbers"

head -c 123 /dev/urandom >"$data/numhisco.dat"
table_sum=$(sha256sum <"$data/numhisco.dat")
copy_inode=$(inode "$data/numbers")
check "a second start opens the window" start_and_see_window "$root/usr/games/numbers" -u XDG_DATA_HOME HOME="$home"
check "a second start reuses the copy" test "$(inode "$data/numbers")" = "$copy_inode"

# A newer installed program: the copy is replaced by a rename (a new file), never rewritten in place.
printf 'newer' >>"$root/usr/lib/numbers/numbers"
check "a newer program opens the window" start_and_see_window "$root/usr/games/numbers" -u XDG_DATA_HOME HOME="$home"
check "the newer program replaced the copy" cmp -s "$data/numbers" "$root/usr/lib/numbers/numbers"
check "the copy was replaced by a rename" test "$(inode "$data/numbers")" != "$copy_inode"
check "no temporary copy is left behind" sh -c "! ls -A '$data' | grep -q '^\.numbers\.'"
check "the table file is left byte for byte" test "$(sha256sum <"$data/numhisco.dat")" = "$table_sum"

xdg=$work/xdg
check "XDG_DATA_HOME is honoured" start_and_see_window "$root/usr/games/numbers" HOME="$home" XDG_DATA_HOME="$xdg"
check "the copy lives in XDG_DATA_HOME" test -x "$xdg/numbers/numbers"
rm -rf "$home/.local"
(cd "$work" && check "a relative XDG_DATA_HOME is ignored" start_and_see_window "$root/usr/games/numbers" HOME="$home" XDG_DATA_HOME=relative)
check "the copy then lives in HOME" test -x "$data/numbers"
check "nothing is made in the relative folder" test ! -e "$work/relative"

# cmake --install into a prefix of its own, the launcher in bin.
prefix=$work/prefix
cmake -S . -B build-package -DNUMBERS_LAUNCHER_DIR=bin >/dev/null && cmake --build build-package >/dev/null &&
  cmake --install build-package --prefix "$prefix" >/dev/null
check "cmake --install puts the launcher in bin" test -x "$prefix/bin/numbers"
check "cmake --install puts the program in lib/numbers" test -x "$prefix/lib/numbers/numbers"
check "cmake --install puts the menu entry in share/applications" test -s "$prefix/share/applications/local.numbers.numbers.desktop"
check "cmake --install puts the metainfo in share/metainfo" test -s "$prefix/share/metainfo/local.numbers.numbers.metainfo.xml"
check "cmake --install puts the README in share/doc/numbers" test -s "$prefix/share/doc/numbers/README.md"
rm -rf "$home/.local"
check "the installed launcher opens the window" start_and_see_window "$prefix/bin/numbers" -u XDG_DATA_HOME HOME="$home"
check "and keeps its copy in the player's folder" cmp -s "$data/numbers" "$prefix/lib/numbers/numbers"
cmake -S . -B build-package -DNUMBERS_LAUNCHER_DIR=games >/dev/null

echo "package: $failed tests failed out of $total"
[ -n "${NUMBERS_TEST_SUMMARY:-}" ] && echo "package: $failed tests failed out of $total" >>"$NUMBERS_TEST_SUMMARY"
[ "$failed" = 0 ]
