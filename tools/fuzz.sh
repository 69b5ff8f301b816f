#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds (default 60), as many
# at once as there are processors, starting from the seed corpus in fuzz/corpus. A finding fails
# the run and leaves its input in build-fuzz/findings; an input that takes longer than its limit is
# a finding too. The key decoder reads what anyone can pipe in, so it gets long inputs and a tight limit: a slow decode
# (one that rescans what it has read) shows as a timeout. --build only builds them (./test.sh
# --all's head start); a build that fails is left for the run to build again and count.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNUMBERS_FUZZ=ON -DNUMBERS_TESTS=OFF -DNUMBERS_BENCHMARKS=OFF >/dev/null &&
    cmake --build build-fuzz -j "$(nproc)"
}
[ "$seconds" = --build ] && { build; exit; }
# A failure names itself in the summary ("step failed: ..."); each fuzzer runs even when another failed.
status=0
failed_step() {
  status=1
  [ -z "${NUMBERS_TEST_SUMMARY:-}" ] || echo "step failed: $1" >>"$NUMBERS_TEST_SUMMARY"
}
if ! build; then
  failed_step "the fuzzers' build"
  exit 1
fi
mkdir -p build-fuzz/findings
targets=(format_single print_text read_line high_score key_decoder)
fuzz() { # fuzz TARGET: runs it for the seconds given, its output in build-fuzz/corpus-TARGET.log
  local target=$1 limits=(-timeout=10)
  # Absolute paths: the high-score target works in a folder of its own.
  local work="$PWD/build-fuzz/corpus-$target"
  rm -rf "$work" && mkdir -p "$work" && cp fuzz/corpus/$target/* "$work/"
  [ "$target" = key_decoder ] && limits=(-max_len=200000 -timeout=2)
  ALSOFT_DRIVERS=null build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" "${limits[@]}" \
    -artifact_prefix="$PWD/build-fuzz/findings/$target-" -print_final_stats=1 "$work" >"$work.log" 2>&1 || true
}
# Each fuzzer keeps one processor busy for its seconds: as many run at once as there are processors.
width=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$width" ]; do wait -n || true; done
  echo "== fuzzing $target for $seconds s"
  fuzz "$target" &
done
wait
for target in "${targets[@]}"; do
  work="$PWD/build-fuzz/corpus-$target"
  echo "== $target"
  grep -E '^(Done|stat::number_of_executed_units|==|SUMMARY|invariant|ERROR)' "$work.log" || true
  if ! grep -q '^Done' "$work.log"; then
    echo "fuzzer $target did not run to the end:"
    tail -5 "$work.log"
    failed_step "the fuzzer $target"
  elif ls build-fuzz/findings/$target-* >/dev/null 2>&1; then
    echo "finding in $target: $(ls build-fuzz/findings/$target-*)"
    failed_step "the fuzzer $target (a finding)"
  fi
done
exit "$status"
