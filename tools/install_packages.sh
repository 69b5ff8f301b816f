#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing;
# packages named as arguments are added to the list (bench.sh adds xterm, its yardstick).
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libbenchmark-dev
  libpng-dev freeglut3-dev libglew-dev libglu1-mesa-dev libopenal-dev libopenal1 libx11-dev libxtst-dev
  libncurses-dev pkg-config tmux openbox
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  dpkg-dev lintian desktop-file-utils appstream
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
