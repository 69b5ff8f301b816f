#!/usr/bin/env bash
# Builds the page into build-web/ with Debian's emscripten: numbers.js, .wasm, .worker.js,
# index.html and page.js, a static folder ready to serve.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's node-acorn lives there; a node that is not Debian's own does not look there itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DNUMBERS_TESTS=OFF \
  -DNUMBERS_BENCHMARKS=OFF >/dev/null
cmake --build build-web -j "$(nproc)" >&2
