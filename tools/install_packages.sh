#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any is missing. Arguments are needs or packages:
#   play    building and playing: the compiler, CMake, FreeGLUT, GLEW, OpenAL, ncurses, python3
#           (which draws the icons)
#   web     building and serving the page: emscripten, binaryen (wasm-opt), esbuild (the page's
#           modules), python3
#   test    play, and what the test tiers use: the sanitizers' clang, GoogleTest, Xvfb, tmux, GNU screen, ...
#   NAME    that package too (bench.sh adds xterm, its yardstick)
# With no argument: play.
set -euo pipefail
play=(cmake ninja-build g++ pkg-config python3 freeglut3-dev libglew-dev libglu1-mesa-dev
  libopenal-dev libopenal1 libx11-dev libncurses-dev)
web=(cmake ninja-build emscripten binaryen esbuild python3)
test=("${play[@]}" libpng-dev clang libclang-rt-14-dev clang-format libgtest-dev libbenchmark-dev libxtst-dev
  tmux screen openbox xvfb xauth xdotool x11-apps x11-utils imagemagick procps
  dpkg-dev lintian desktop-file-utils appstream mandoc)
[ $# -gt 0 ] || set -- play
packages=()
for need in "$@"; do
  case "$need" in
  play) packages+=("${play[@]}") ;;
  web) packages+=("${web[@]}") ;;
  test) packages+=("${test[@]}") ;;
  *) packages+=("$need") ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
