#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests.
#   ./test.sh        the quick tier: the normal build's tests but the long proofs (ctest label `long`)
#   ./test.sh --all  adds the long proofs, the ThreadSanitizer and AddressSanitizer + UBSan builds
#                    with the whole suite each, the Debian package's checks, the page in a real
#                    browser and the fuzzers
# Ends with one line that adds up every test run and every step that failed outside them (a build,
# npm ci, the package's checks, a fuzzer), and how long the run took; exits non-zero when anything
# failed. A failed step does not stop the steps that do not need it.
set -uo pipefail
cd "$(dirname "$0")"
started=$SECONDS

all=0
case "${1:-}" in
"") ;;
--all) all=1 ;;
*)
  echo "usage: $0 [--all]" >&2
  exit 2
  ;;
esac

# Every ctest run appends its closing line here, and every step that fails a line of its own
# ("step failed: WHAT"); the last line of this script adds them up.
export NUMBERS_TEST_SUMMARY="$PWD/build/test-summary.txt"
mkdir -p build && : >"$NUMBERS_TEST_SUMMARY"

failed_tests() { # the failed tests the summary's lines from line $1 on count
  tail -n +"$1" "$NUMBERS_TEST_SUMMARY" | grep -Eo '[0-9]+ tests failed out of' | awk '{s += $1} END {print s + 0}'
}

summary() {
  local total failed steps elapsed
  total=$(grep -Eo 'tests failed out of [0-9]+' "$NUMBERS_TEST_SUMMARY" | awk '{s += $5} END {print s + 0}')
  failed=$(failed_tests 1)
  steps=$(grep -c '^step failed: ' "$NUMBERS_TEST_SUMMARY")
  elapsed=$((SECONDS - started))
  echo "time by step: $(sed -n 's/^step took: //p' "$NUMBERS_TEST_SUMMARY" | paste -sd ',' | sed 's/,/, /g')"
  # A run cut short (a signal, Ctrl+C) has not passed, whatever its steps so far said.
  if [ "$finished" = 0 ]; then
    echo "step failed: the run, ended before its last step" >>"$NUMBERS_TEST_SUMMARY"
    steps=$((steps + 1))
  fi
  local line="tests: $((total - failed)) passed, $((failed + steps)) failed"
  if [ "$steps" -gt 0 ]; then
    line+=" ($steps of them steps: $(sed -n 's/^step failed: //p' "$NUMBERS_TEST_SUMMARY" | paste -sd ';' | sed 's/;/; /g'))"
  fi
  echo "$line; $((elapsed / 60)) min $((elapsed % 60)) s"
}
finished=0
trap summary EXIT

status=0
# step WHAT COMMAND...: runs it; when it fails and says nothing in the summary of its own (no failed
# test counted, no step of its own named), the summary gets "step failed: WHAT".
step() {
  local from began=$SECONDS result=0
  from=$(($(wc -l <"$NUMBERS_TEST_SUMMARY") + 1))
  "${@:2}" || result=$?
  echo "step took: $1 $((SECONDS - began)) s" >>"$NUMBERS_TEST_SUMMARY"
  [ "$result" = 0 ] && return 0
  status=1
  if [ "$(failed_tests "$from")" = 0 ] && ! tail -n +"$from" "$NUMBERS_TEST_SUMMARY" | grep -q '^step failed: '; then
    echo "step failed: $1" >>"$NUMBERS_TEST_SUMMARY"
  fi
  return 1
}

jobs=$(nproc)
# A hang fails by the test's name within minutes instead of stalling the run; a loaded machine
# takes seconds over what takes milliseconds, far inside it. The sanitizer builds get twice as long.
export NUMBERS_TEST_TIMEOUT="${NUMBERS_TEST_TIMEOUT:-600}"
# Most end-to-end tests wait (for a window, a pane, a program's end) far more than they compute, so
# twice as many run as there are processors.
export NUMBERS_TEST_JOBS="${NUMBERS_TEST_JOBS:-$((2 * jobs))}"

run_ctest() { # run_ctest BUILD_DIR CTEST_ARGUMENTS...
  tools/test_costs.sh "$1"
  # Tests that open windows get a private X server; sound goes to OpenAL Soft's silent driver.
  xvfb-run -a -s "-screen 0 1280x800x24" env ALSOFT_DRIVERS=null \
    ctest --test-dir "$1" --output-on-failure -j "$NUMBERS_TEST_JOBS" --timeout "$NUMBERS_TEST_TIMEOUT" "${@:2}" |
    tee -a "$NUMBERS_TEST_SUMMARY"
}

step "the packages' installation" tools/install_packages.sh test || {
  finished=1
  exit 1
}
step "the layer check" tools/check_layers.sh
build() { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build build -j "$jobs"; }
if step "the build" build; then
  if [ "$all" = 1 ]; then
    step "the tests" run_ctest build
  else
    step "the tests" run_ctest build -LE long
  fi
fi

if [ "$all" = 1 ]; then
  # The browser tests mostly wait on the page's timers and leave most of the processors idle; the
  # sanitizer and fuzzer builds use that at the lowest priority, taking only what the browsers leave.
  # The steps after find them built; what failed there they build again, and count.
  # A session of its own, so that what is left of it can be raised (and ended) as one.
  began=$SECONDS
  setsid nice -n 19 bash -c 'tools/sanitizers.sh --build; tools/fuzz.sh --build' >build/head-start.log 2>&1 &
  head_start=$!
  trap 'kill -- -"$head_start" 2>/dev/null; summary' EXIT
  step "the browser tests" tools/web_tests.sh
  # What is left of it goes on at the normal priority, where the user may raise it.
  renice -n 0 -g "$head_start" >/dev/null 2>&1 || true
  wait "$head_start" || true
  trap summary EXIT
  echo "step took: the sanitizer and fuzzer builds begun beside the browser tests $((SECONDS - began)) s" >>"$NUMBERS_TEST_SUMMARY"
  step "the sanitizer builds" tools/sanitizers.sh
  step "the package's checks" timeout 1800 tests/packaging/package_test.sh
  step "the fuzzers" tools/fuzz.sh "${NUMBERS_FUZZ_SECONDS:-60}"
fi
finished=1
exit "$status"
