#!/usr/bin/env bash
# Prints every performance figure in one run: the micro-benchmarks, then the running program's
# launch time, idle cost beside a blinking xterm, and key-to-screen latency under a private X
# server; the game in a terminal beside less, in tmux (bench/terminal_bench.sh); then the page's
# figures in headless Chromium (bench/web_bench.mjs).
set -euo pipefail
cd "$(dirname "$0")"
tools/install_packages.sh test web xterm chromium less
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
echo "== micro-benchmarks ($(nproc) cores, $(uname -m))"
ALSOFT_DRIVERS=null build/bench/numbers_bench --benchmark_format=console 2>/dev/null |
  grep -E '^(BM_|Benchmark|-)'
echo "== the running program (Xvfb, Mesa llvmpipe, OpenAL Soft null driver)"
xvfb-run -a -s "-screen 0 1280x800x24" build/tests/measure_program "$PWD/build/numbers" 20
echo "== in a terminal (tmux, beside less showing a file)"
bench/terminal_bench.sh build/numbers 20
echo "== the page (headless Chromium), beside the page as built before it went single-threaded"
tools/build_web.sh >/dev/null 2>&1
tools/build_web.sh --measure >/dev/null 2>&1
export NUMBERS_WEB_SHIPPED=build-web/site
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
# The last threaded page, built from its own sources (git history) into build-bench/.
threaded=build-bench/threaded
if [ ! -f "$threaded/build-web/numbers.wasm" ] && git rev-parse -q --verify 9f01a5e^{commit} >/dev/null; then
  rm -rf "$threaded" && mkdir -p "$threaded"
  git archive 9f01a5e | tar -x -C "$threaded"
  "$threaded/tools/build_web.sh" >/dev/null 2>&1 || rm -rf "$threaded"
fi
if [ -f "$threaded/build-web/numbers.wasm" ]; then
  NUMBERS_WEB_BUILD=build-web-measure/site node bench/web_bench.mjs 20 "$threaded/build-web" "$threaded/platform/web/serve.py"
else
  NUMBERS_WEB_BUILD=build-web-measure/site node bench/web_bench.mjs 20
fi
