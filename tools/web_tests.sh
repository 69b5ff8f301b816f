#!/usr/bin/env bash
# Builds the page, lints its modules and runs the browser tests (tests/web/) in Debian's headless
# Chromium and in Firefox ESR side by side, driven by puppeteer-core at the version
# tests/web/package-lock.json pins. Needs the normal build too (the reference tones come from
# build/tests/opening_tones). Appends a count per engine to NUMBERS_TEST_SUMMARY.
# NUMBERS_BROWSERS="chromium" (or "firefox") runs one engine.
set -euo pipefail
cd "$(dirname "$0")/.."
extra=(test web chromium firefox-esr eslint)
command -v node >/dev/null && command -v npm >/dev/null || extra+=(nodejs npm)
# What the browsers need first; a step that fails ends the run and names itself in the summary.
before() { # before WHAT COMMAND...
  "${@:2}" && return 0
  [ -z "${NUMBERS_TEST_SUMMARY:-}" ] || echo "step failed: $1" >>"$NUMBERS_TEST_SUMMARY"
  echo "web_tests.sh: $1 failed" >&2
  exit 1
}
before "the browser tests' packages" tools/install_packages.sh "${extra[@]}"
before "the page's build" tools/build_web.sh
[ -f build/build.ninja ] || before "the normal build's configuration" \
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
before "the browser tests' reference programs" cmake --build build --target opening_tones number_text_dump >/dev/null
# The number text's driver for node: no threads, the program in one file.
before "the number text's driver for node" env NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} \
  em++ -std=c++20 -O2 -I. tests/web/number_text_dump.cpp \
  core/console/number_text.cpp -sSINGLE_FILE=1 -sENVIRONMENT=node -o build-web/number_text_dump.js
before "npm ci for the browser tests" sh -c 'cd tests/web && npm ci --no-audit --no-fund --loglevel=error'
status=0
# Each of the page's modules alone by ESLint's rules: a name used that the module neither declares
# nor imports is an error. The unix format (file:line:column: message) needs none of the packages
# ESLint only recommends; its default needs node-chalk and two more that apt leaves out here.
if NODE_PATH=/usr/share/nodejs eslint --no-eslintrc --format unix -c platform/web/page/eslint.json \
  platform/web/page/*.js; then
  line="page lint: 0 tests failed out of 1"
else
  line="page lint: 1 tests failed out of 1"
  status=1
fi
echo "$line"
[ -n "${NUMBERS_TEST_SUMMARY:-}" ] && echo "$line" >>"$NUMBERS_TEST_SUMMARY"
# The tests rewrite files of the site they serve, so each engine gets a copy of its own of what the
# page's build wrote (build-web/engine-NAME/); ports and profiles are each browser's own already.
read -ra engines <<<"${NUMBERS_BROWSERS:-chromium firefox}"
run_engine() { # run_engine ENGINE: its tests, their output in build-web/web-tests-ENGINE.log
  local engine=$1 copy=build-web/engine-$1
  rm -rf "$copy" && mkdir -p "$copy" &&
    cp -a build-web/site build-web/built build-web/number_text_dump.js "$copy/" || return 1
  # A hang fails by the test's name after half an hour (each engine's whole run is one test of the runner's).
  NUMBERS_WEB_BUILD="$PWD/$copy/site" NUMBERS_BROWSER=$engine \
    node --test --test-concurrency=1 --test-timeout=1800000 tests/web/
}
# Most of a page test's time is a wait on the page; the engines wait side by side.
pids=()
for engine in "${engines[@]}"; do
  echo "== the page in $engine (build-web/web-tests-$engine.log)"
  run_engine "$engine" >"build-web/web-tests-$engine.log" 2>&1 &
  pids+=($!)
done
for i in "${!engines[@]}"; do
  wait "${pids[$i]}" || true
done
for engine in "${engines[@]}"; do
  log=build-web/web-tests-$engine.log
  echo "== the page in $engine"
  cat "$log"
  pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log" | tail -1)
  fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log" | tail -1)
  skipped=$(sed -n 's/^# skipped \([0-9]*\)$/\1/p' "$log" | tail -1)
  if [ -z "$pass" ] || [ -z "$fail" ]; then
    echo "web ($engine): the test runner printed no counts"
    pass=0
    fail=1
  fi
  line="web ($engine): $fail tests failed out of $((pass + fail))"
  echo "$line; skipped here: ${skipped:-0}"
  grep -E '^ *ok .* # SKIP' "$log" | sed "s/^ */  skipped in $engine: /" || true
  [ -n "${NUMBERS_TEST_SUMMARY:-}" ] && echo "$line" >>"$NUMBERS_TEST_SUMMARY"
  [ "$fail" = 0 ] || status=1
done
exit "$status"
