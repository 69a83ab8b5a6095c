#!/usr/bin/env bash
# Builds the benchmarks (bench/) and runs each of them; every one prints its table.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ARBENIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
for bench in "$build"/bench/*; do
  if [ -f "$bench" ] && [ -x "$bench" ]; then
    echo "== $(basename "$bench")"
    "$bench"
    echo
  fi
done
