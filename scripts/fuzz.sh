#!/usr/bin/env bash
# Longer fuzzing runs of every libFuzzer target (the test suite runs each for
# a short budget only). Builds the checked build if needed.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     default 600 s, every target
# New inputs go to <build>/fuzz-corpus/<target>/; a crash leaves crash-* files
# in the current folder. Copy interesting inputs into tests/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
checked=${ARBENIX_CHECKED_BUILD_DIR:-build-checked}
scripts/bootstrap.sh
CC=clang CXX=clang++ cmake -S . -B "$checked" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DARBENIX_SANITIZE=ON -DARBENIX_FUZZ=ON >/dev/null
cmake --build "$checked" --parallel "$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$checked" && ctest -N -L fuzz | sed -n 's/.*Test *#[0-9]*: smoke_\(fuzz_[a-z_]*\).*/\1/p')
fi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
for t in "${targets[@]}"; do
  exe=$(find "$checked" -type f -name "$t" -perm -u+x | head -n 1)
  [ -n "$exe" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  seeds=$(find tests -type d -path "*/fuzz/corpus/${t#fuzz_}" | head -n 1)
  mkdir -p "$checked/fuzz-corpus/$t"
  echo "== $t for ${seconds}s"
  "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    "$checked/fuzz-corpus/$t" ${seeds:+"$seeds"}
done
