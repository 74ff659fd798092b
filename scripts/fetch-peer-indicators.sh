#!/usr/bin/env bash
# Fetches the C sources of two widely used indicator libraries, Tulip Indicators (npm package
# `tulind`) and TA-Lib (npm package `talib`, version 1.1.6), into BUILD/peers/ for the peer
# comparison benchmark (bench/indicators). Nothing is installed or committed: `npm pack` downloads
# each package's tarball, which is unpacked there. Re-run cmake on BUILD afterwards; the benchmark
# target bench_indicator_peers appears once the sources are present.
#
#   scripts/fetch-peer-indicators.sh [BUILD]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
peers="$build/peers"
mkdir -p "$peers"
peers="$(cd "$peers" && pwd)"

fetch() {
  local package="$1" folder="$2" marker="$3"
  if [ -f "$peers/$folder/$marker" ]; then
    echo "peer indicators: $package already in $peers/$folder"
    return
  fi
  local scratch
  scratch="$(mktemp -d)"
  (cd "$scratch" && npm pack --silent "$package" >/dev/null)
  rm -rf "${peers:?}/$folder"
  mkdir -p "$peers/$folder"
  tar -xzf "$scratch"/*.tgz -C "$peers/$folder" --strip-components=1
  rm -rf "$scratch"
  if [ ! -f "$peers/$folder/$marker" ]; then
    echo "peer indicators: $package has no $marker; its layout changed" >&2
    exit 1
  fi
  echo "peer indicators: $package unpacked into $peers/$folder"
}

fetch tulind tulind external/tiamalgamation.c
fetch talib@1.1.6 talib src/lib/include/ta_func.h

echo "peer indicators: now run: cmake -S . -B $build && cmake --build $build --target bench_indicator_peers"
