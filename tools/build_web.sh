#!/usr/bin/env bash
# Builds the page with Debian's emscripten and esbuild into build-web/site/: numbers.js and
# numbers.wasm (the program) with numbers_copy.js (its script copy), index.html, page.js and
# cursor.js (the page's modules, bundled), the one folder a host needs, every file in it but
# index.html, the manifest and the service worker named for its content (numbers-<digest>.wasm).
# The build's own files stay in build-web/ (under their own names in build-web/built/). --measure: the benchmark's build, with its measurement hooks, in build-web-measure/.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=build-web measure=OFF
if [ "${1:-}" = --measure ]; then folder=build-web-measure measure=ON; fi
# Debian's node-acorn lives there; a node that is not Debian's own does not look there itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# -Oz: the smallest code, at no cost found in the page's figures.
emcmake cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_CXX_FLAGS_MINSIZEREL=-Oz -DNDEBUG" -DNUMBERS_TESTS=OFF \
  -DNUMBERS_BENCHMARKS=OFF -DNUMBERS_WEB_MEASURE="$measure" >/dev/null
cmake --build "$folder" -j "$(nproc)" >&2
