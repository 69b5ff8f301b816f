#!/usr/bin/env bash
# Builds the page and runs the browser tests (tests/web/) in Debian's headless Chromium, driven by
# puppeteer-core at the version tests/web/package-lock.json pins. Needs the normal build too (the
# reference tones come from build/tests/opening_tones). Appends its count to NUMBERS_TEST_SUMMARY.
set -euo pipefail
cd "$(dirname "$0")/.."
extra=(test web chromium)
command -v node >/dev/null && command -v npm >/dev/null || extra+=(nodejs npm)
tools/install_packages.sh "${extra[@]}"
tools/build_web.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target opening_tones number_text_dump >/dev/null
# The number text's driver for node: no threads, the program in one file.
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} em++ -std=c++20 -O2 -I. tests/web/number_text_dump.cpp \
  core/console/number_text.cpp -sSINGLE_FILE=1 -sENVIRONMENT=node -o build-web/number_text_dump.js
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
set +e
# A hang fails by the test's name after ten minutes.
node --test --test-concurrency=1 --test-timeout=600000 tests/web/ 2>&1 | tee build-web/web-tests.log
set -e
pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' build-web/web-tests.log | tail -1)
fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' build-web/web-tests.log | tail -1)
if [ -z "$pass" ] || [ -z "$fail" ]; then
  echo "web: the test runner printed no counts"
  pass=0
  fail=1
fi
line="web: $fail tests failed out of $((pass + fail))"
echo "$line"
[ -n "${NUMBERS_TEST_SUMMARY:-}" ] && echo "$line" >>"$NUMBERS_TEST_SUMMARY"
[ "$fail" = 0 ]
