#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# ThreadSanitizer and AddressSanitizer builds, then each fuzzer for a minute.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_packages.sh

# Every ctest run appends its closing line here; the last line of this script adds them up.
export NUMBERS_TEST_SUMMARY="$PWD/build/test-summary.txt"
mkdir -p build && : > "$NUMBERS_TEST_SUMMARY"

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# Tests that open windows get a private X server; sound goes to OpenAL Soft's silent driver.
xvfb-run -a -s "-screen 0 1280x800x24" \
  env ALSOFT_DRIVERS=null ctest --test-dir build --output-on-failure -j "$jobs" | tee -a "$NUMBERS_TEST_SUMMARY"

if [ "${NUMBERS_SKIP_SANITIZERS:-0}" != 1 ]; then
  tools/sanitizers.sh
  tools/fuzz.sh "${NUMBERS_FUZZ_SECONDS:-60}"
fi

total=$(grep -Eo 'tests failed out of [0-9]+' "$NUMBERS_TEST_SUMMARY" | awk '{s += $5} END {print s + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$NUMBERS_TEST_SUMMARY" | awk '{s += $1} END {print s + 0}')
echo "tests: $((total - failed)) passed, $failed failed"
