#!/usr/bin/env bash
# Fuzzes the save-file reader: builds the libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, writes a seed corpus of valid files, and runs for a
# bounded time (FUZZ_SECONDS, default 60). Exits non-zero on any crash, leak, sanitizer report,
# timeout or oversized allocation, and prints how many inputs were run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" >/dev/null
cmake --build "$build" >/dev/null

mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"
"$build/make_seed_corpus" "$build/seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

log="$build/fuzz.log"
status=0
"$build/nrbf_reader_fuzzer" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=256 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$build/seeds" >"$log" 2>&1 || status=$?

runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
echo "fuzz: nrbf_reader_fuzzer ran ${runs:-?} inputs in ${seconds} s (corpus: $(ls "$build/corpus" | wc -l) files)"
if [ "$status" -ne 0 ]; then
  echo "fuzz: FAILED (exit $status); the input is in $build/artifacts/, the log in $log:"
  grep -E 'ERROR|SUMMARY|runtime error|==[0-9]+==|deadly signal|Test unit written' "$log" | head -20
  exit "$status"
fi
echo "fuzz: no crash, leak or sanitizer report"
