#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer and with AddressSanitizer plus UndefinedBehaviorSanitizer,
# and runs them under a private X server with OpenAL Soft's silent driver. Any report fails the run.
#   --build  only builds both (./test.sh --all's head start beside the browser tests); what fails
#            is left for the run without it to build again and count
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# atexit_sleep_ms=0: ThreadSanitizer otherwise sleeps a second inside every exit of a process with
# threads, and the display-loss tests time how quickly the program ends.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 atexit_sleep_ms=0 suppressions=$PWD/tools/tsan.supp"
export ASAN_OPTIONS="detect_leaks=0 abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
# Each build goes on after the other failed; a failed build says so in the summary.
status=0
failed_step() {
  status=1
  [ -z "${NUMBERS_TEST_SUMMARY:-}" ] || echo "step failed: $1" >>"$NUMBERS_TEST_SUMMARY"
}
build_only=0
[ "${1:-}" = --build ] && build_only=1
for sanitizer in thread address,undefined; do
  dir="build-${sanitizer//,/-}"
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMBERS_SANITIZE="$sanitizer" \
    -DNUMBERS_BENCHMARKS=OFF >/dev/null || ! cmake --build "$dir" -j "$jobs"; then
    [ "$build_only" = 1 ] && status=1 && continue
    failed_step "the build under -fsanitize=$sanitizer"
    continue
  fi
  [ "$build_only" = 1 ] && continue
  tools/test_costs.sh "$dir"
  echo "== tests under -fsanitize=$sanitizer"
  xvfb-run -a -s "-screen 0 1280x800x24" \
    env ALSOFT_DRIVERS=null ctest --test-dir "$dir" --output-on-failure -j "${NUMBERS_TEST_JOBS:-$((2 * jobs))}" \
    --timeout "$((2 * ${NUMBERS_TEST_TIMEOUT:-600}))" |
    tee -a "${NUMBERS_TEST_SUMMARY:-/dev/null}" || status=1
done
exit "$status"
