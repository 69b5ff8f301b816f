#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests.
#   ./test.sh        the quick tier: unit and end-to-end tests of the normal build
#   ./test.sh --all  adds the ThreadSanitizer and AddressSanitizer + UBSan builds, the Debian
#                    package's checks, the page in a real browser and the fuzzers
# Ends with one line that adds up every ctest run; exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"

all=0
case "${1:-}" in
"") ;;
--all) all=1 ;;
*)
  echo "usage: $0 [--all]" >&2
  exit 2
  ;;
esac

tools/install_packages.sh test

# Every ctest run appends its closing line here; the last line of this script adds them up.
export NUMBERS_TEST_SUMMARY="$PWD/build/test-summary.txt"
mkdir -p build && : > "$NUMBERS_TEST_SUMMARY"

summary() {
  local total failed
  total=$(grep -Eo 'tests failed out of [0-9]+' "$NUMBERS_TEST_SUMMARY" | awk '{s += $5} END {print s + 0}')
  failed=$(grep -Eo '[0-9]+ tests failed out of' "$NUMBERS_TEST_SUMMARY" | awk '{s += $1} END {print s + 0}')
  echo "tests: $((total - failed)) passed, $failed failed"
}
trap summary EXIT

jobs=$(nproc)
# A hang fails by the test's name within minutes instead of stalling the run; a loaded machine
# takes seconds over what takes milliseconds, far inside it. The sanitizer builds get twice as long.
export NUMBERS_TEST_TIMEOUT="${NUMBERS_TEST_TIMEOUT:-600}"
tools/check_layers.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# Tests that open windows get a private X server; sound goes to OpenAL Soft's silent driver.
xvfb-run -a -s "-screen 0 1280x800x24" \
  env ALSOFT_DRIVERS=null ctest --test-dir build --output-on-failure -j "$jobs" --timeout "$NUMBERS_TEST_TIMEOUT" |
  tee -a "$NUMBERS_TEST_SUMMARY"

if [ "$all" = 1 ]; then
  tools/sanitizers.sh
  timeout 1800 tests/packaging/package_test.sh
  tools/web_tests.sh
  tools/fuzz.sh "${NUMBERS_FUZZ_SECONDS:-60}"
fi
