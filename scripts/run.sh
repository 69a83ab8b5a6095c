#!/usr/bin/env bash
# Builds (bootstrapping if needed) and runs Arbenix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
build=${ARBENIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target arbenix
exec "$build/bin/arbenix" "$@"
