#!/usr/bin/env bash
# Builds (bootstrapping if needed) and runs Arbenix.
#
#   scripts/run.sh               the demo: Arbenix against 16 simulated displays and a
#                                local catalog server, in a private network lab
#                                (scripts/demo.sh; options such as --headless pass on)
#   scripts/run.sh --no-demo     Arbenix itself, on the real network (also ARBENIX_NO_DEMO=1)
set -euo pipefail
cd "$(dirname "$0")/.."
demo=1
if [ "${1:-}" = "--no-demo" ]; then demo=0; shift; fi
[ "${ARBENIX_NO_DEMO:-0}" = 1 ] && demo=0
scripts/bootstrap.sh
build=${ARBENIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$demo" = 0 ]; then
  cmake --build "$build" --parallel "$(nproc)" --target arbenix
  exec "$build/bin/arbenix" "$@"
fi
cmake --build "$build" --parallel "$(nproc)" --target arbenix arbenix-display-sim
ARBENIX_BUILD_DIR="$build" exec scripts/demo.sh "$@"
