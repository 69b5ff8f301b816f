#!/usr/bin/env bash
# Installs what is missing, builds a release build, and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_packages.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERS_TESTS=OFF -DNUMBERS_BENCHMARKS=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
exec build-release/numbers
