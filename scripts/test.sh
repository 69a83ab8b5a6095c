#!/usr/bin/env bash
# Builds everything and runs the whole test suite (bootstrapping if needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
build=${ARBENIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
