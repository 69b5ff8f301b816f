#!/usr/bin/env bash
# Prints every performance figure in one run: the micro-benchmarks, then the running program's
# launch time, idle cost beside a blinking xterm, and key-to-screen latency under a private X
# server; the game in a terminal beside less, in tmux (bench/terminal_bench.sh); SIGTERM's latency
# with standard output stalled (bench/end_signal_bench.py); then the page's
# figures in headless Chromium (bench/web_bench.mjs).
#   ./bench.sh --against REV [ROUNDS]   the same figures for the build of REV (a commit) and this
#   one, in turns, ROUNDS times (3), under the same load; then each figure's medians side by side.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_packages.sh test web xterm chromium less
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

if [ "${1:-}" = --against ]; then
  rev=$(git rev-parse --short "${2:?a commit to compare with}^{commit}")
  rounds=${3:-3}
  before=build-bench/$rev
  if [ ! -f "$before/build-web-measure/site/index.html" ]; then
    rm -rf "$before" && mkdir -p "$before"
    git archive "$rev" | tar -x -C "$before"
    cmake -S "$before" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$before/build" -j "$(nproc)" --target numbers numbers_bench >/dev/null
    "$before/tools/build_web.sh" >/dev/null 2>&1
    "$before/tools/build_web.sh" --measure >/dev/null 2>&1
  fi
  tools/build_web.sh >/dev/null 2>&1
  tools/build_web.sh --measure >/dev/null 2>&1
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  out=build-bench/paired-$rev
  rm -rf "$out" && mkdir -p "$out"
  # Every figure is taken by this tree's tools, of each side's program and page.
  figures() {
    ALSOFT_DRIVERS=null "$1/build/bench/numbers_bench" --benchmark_format=console 2>/dev/null | grep -E '^BM_'
    xvfb-run -a -s "-screen 0 1280x800x24" build/tests/measure_program "$1/build/numbers" 20
    bench/terminal_bench.sh "$1/build/numbers" 20
    bench/end_signal_bench.py "$1/build/numbers" 10
    NUMBERS_WEB_BUILD="$1/build-web-measure/site" NUMBERS_WEB_SHIPPED="$1/build-web/site" node bench/web_bench.mjs 20
  }
  for ((r = 1; r <= rounds; ++r)); do
    echo "== round $r of $rounds: $rev, then this tree" >&2
    figures "$PWD/$before" >"$out/before-$r.txt" 2>&1
    figures "$PWD" >"$out/now-$r.txt" 2>&1
  done
  echo "== each figure, median of $rounds rounds: before ($rev) and now"
  python3 tools/pair_figures.py "$out"
  exit 0
fi
echo "== micro-benchmarks ($(nproc) cores, $(uname -m))"
ALSOFT_DRIVERS=null build/bench/numbers_bench --benchmark_format=console 2>/dev/null |
  grep -E '^(BM_|Benchmark|-)'
echo "== the running program (Xvfb, Mesa llvmpipe, OpenAL Soft null driver)"
xvfb-run -a -s "-screen 0 1280x800x24" build/tests/measure_program "$PWD/build/numbers" 20
echo "== in a terminal (tmux, beside less showing a file)"
bench/terminal_bench.sh build/numbers 20
echo "== an end signal with standard output stalled (plain lines into a full pipe)"
bench/end_signal_bench.py build/numbers 10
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
