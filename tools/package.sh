#!/usr/bin/env bash
# Builds the Debian package: build-package/numbers_VERSION_ARCH.deb. Prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERS_TESTS=OFF -DNUMBERS_BENCHMARKS=OFF \
  -DNUMBERS_LAUNCHER_DIR=games >/dev/null
cmake --build build-package -j "$(nproc)" >&2
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/numbers_*.deb
