#!/usr/bin/env bash
# The import on a disk that fills: imports EURUSD into a data folder on a small tmpfs, once for
# every size from "just the old files" to "old and new side by side", so that the disk fills at
# each of the five timeframes in turn (and at the journal). After each run every file must be
# either all old (and the tool said "nothing was imported") or all new (and it succeeded): never
# a mix, never a failure reported as success. Needs root (mount) and the real bars of
# ../shared/data.
#
#   scripts/import_full_disk.sh [BUILD_FOLDER] [STEP_KB]      default: build 8
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
step="${2:-8}"
csv="$(realpath ../shared/data/real/m15-utc/EURUSD_M15.csv 2>/dev/null || true)"
[ -f "$csv" ] || csv=/work/shared/data/real/m15-utc/EURUSD_M15.csv
tool="$(realpath "$build/bin/pipsim-data")"
work="$(mktemp -d)"
mount="$work/disk"
mkdir -p "$mount"
trap 'umount "$mount" 2>/dev/null || true; rm -rf "$work"' EXIT

# The old set (an import with another clock) and the new set, made on a roomy disk.
"$tool" import EURUSD "$csv" --out "$work/old" --utc-offset 1 >/dev/null
"$tool" import EURUSD "$csv" --out "$work/new" >/dev/null
old_kb=$(du -sk "$work/old" | cut -f1)
new_kb=$(du -sk "$work/new" | cut -f1)
echo "old set ${old_kb} KB, new set ${new_kb} KB"

runs=0 all_old=0 all_new=0 bad=0
declare -A filled
for ((size = old_kb; size <= old_kb + new_kb + 64; size += step)); do
  mount -t tmpfs -o size=${size}k tmpfs "$mount"
  cp -a "$work/old/." "$mount/"
  set +e
  output=$("$tool" import EURUSD "$csv" --out "$mount" 2>&1)
  status=$?
  set -e
  same_old=1 same_new=1
  for f in "$work/old/Data/alldata/"*.bin; do
    name=$(basename "$f")
    cmp -s "$f" "$mount/Data/alldata/$name" || same_old=0
    cmp -s "$work/new/Data/alldata/$name" "$mount/Data/alldata/$name" || same_new=0
  done
  leftovers=$(find "$mount" -name '*-import*' -o -name '*.tmp-*' -o -name 'pipsim-replace.journal*' | wc -l)
  runs=$((runs + 1))
  if [ $same_new = 1 ] && [ $status = 0 ] && [ "$leftovers" = 0 ]; then
    all_new=$((all_new + 1))
  elif [ $same_old = 1 ] && [ $status != 0 ] && grep -q "nothing was imported" <<<"$output" &&
    [ "$leftovers" = 0 ]; then
    all_old=$((all_old + 1))
    at=$(grep -o 'float_EURUSD_minute_[0-9]*\.bin\|pipsim-replace\.journal' <<<"$output" | head -1)
    filled["${at:-elsewhere}"]=$((${filled["${at:-elsewhere}"]:-0} + 1))
  else
    bad=$((bad + 1))
    echo "size ${size} KB: status $status, old $same_old, new $same_new, leftovers $leftovers"
    echo "$output" | tail -3
  fi
  umount "$mount"
done
for at in "${!filled[@]}"; do echo "  the disk filled at $at: ${filled[$at]} runs"; done
echo "$runs imports on a full disk: $all_old left every file old, $all_new wrote every file, $bad mixed or misreported"
[ $bad = 0 ]
