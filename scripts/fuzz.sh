#!/usr/bin/env bash
# Fuzzes the parsers of outside input: the save-file reader, the CSV importer and the driver's
# script parser. Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, seeds each with valid inputs, and runs each for a
# bounded time (FUZZ_SECONDS for the save-file reader, default 60; FUZZ_SECONDS_OTHER for the
# others, default 30). Exits non-zero on any crash, leak, sanitizer report, timeout or oversized
# allocation, and prints how many inputs each ran.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
other="${FUZZ_SECONDS_OTHER:-30}"
build="${FUZZ_BUILD:-build-fuzz}"

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" >/dev/null
cmake --build "$build" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# Seeds: valid save files, a few lines of every CSV layout the importer reads, the driver's own
# end-to-end scripts.
mkdir -p "$build/seeds/nrbf" "$build/seeds/csv" "$build/seeds/script" "$build/artifacts"
"$build/make_seed_corpus" "$build/seeds/nrbf"
printf '\000time_utc,open,high,low,close,volume\n2025-02-03 00:00:00+00:00,1.02,1.03,1.01,1.025,12.5\n2025-02-03 00:15:00+00:00,1.025,1.04,1.02,1.03,3\n' \
  >"$build/seeds/csv/utc.csv"
printf '\002<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\n2025.01.02\t01:00:00\t2624.5\t2626.1\t2623.9\t2625.0\t812\t0\t18\n' \
  >"$build/seeds/csv/mt5.csv"
printf '\001Time\tOpen\tHigh\tLow\tClose\tVolume\n2010-01-04 00:00:00\t1.43\t1.44\t1.42\t1.435\t100\n1735779600,1.1,1.2,1.0,1.15\n' \
  >"$build/seeds/csv/tab.csv"
cp tests/e2e/scripts/*.txt "$build/seeds/script/"

status=0
run() {  # run NAME SECONDS SEEDS MAX_LEN
  local name=$1 time=$2 seeds=$3 maxlen=$4
  local log="$build/$name.log"
  mkdir -p "$build/corpus/$name"
  "$build/$name" \
    -max_total_time="$time" -max_len="$maxlen" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    "$build/corpus/$name" "$seeds" >"$log" 2>&1 || {
    local code=$?
    echo "fuzz: $name FAILED (exit $code); the input is in $build/artifacts/, the log in $log:"
    grep -E 'ERROR|SUMMARY|runtime error|==[0-9]+==|deadly signal|Test unit written' "$log" | head -20
    status=$code
    return 0
  }
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  echo "fuzz: $name ran ${runs:-?} inputs in ${time} s (corpus: $(ls "$build/corpus/$name" | wc -l) files)"
}

run nrbf_reader_fuzzer "$seconds" "$build/seeds/nrbf" 65536
run csv_bars_fuzzer "$other" "$build/seeds/csv" 8192
run drive_script_fuzzer "$other" "$build/seeds/script" 8192

if [ "$status" -ne 0 ]; then exit "$status"; fi
echo "fuzz: no crash, leak or sanitizer report"
