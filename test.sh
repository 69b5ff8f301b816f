#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# ThreadSanitizer and AddressSanitizer builds, then each fuzzer for a minute.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_packages.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# Tests that open windows get a private X server; sound goes to OpenAL Soft's silent driver.
xvfb-run -a -s "-screen 0 1280x800x24" \
  env ALSOFT_DRIVERS=null ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${NUMBERS_SKIP_SANITIZERS:-0}" != 1 ]; then
  tools/sanitizers.sh
  tools/fuzz.sh "${NUMBERS_FUZZ_SECONDS:-60}"
fi
