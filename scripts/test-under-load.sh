#!/usr/bin/env bash
# Runs tests with every processor oversubscribed: stress-ng keeps twice as
# many busy workers as there are cores (--load N: N per core) for as long as
# the tests run, as on a shared CI runner. A test that fails here needs a
# quiet machine, which is a defect.
#
#   scripts/test-under-load.sh                       scripts/test.sh (both builds) under load
#   scripts/test-under-load.sh --repeat 20 -R 'tst_search_bursts|tst_updatebounds'
#                                                    the chosen tests 20 times, with a count per test
#   scripts/test-under-load.sh --checked --repeat 5 -R tst_sim_protocols
#                                                    the same in the checked build (build-checked)
#
# Options: --repeat N (run the chosen tests N times; default: the whole
# suite once through scripts/test.sh), -R REGEX (tests to repeat; default
# all), --build DIR, --checked (DIR defaults to build-checked and the
# sanitizer options of scripts/test.sh apply), --load N (workers per core,
# default 2), -j N (tests at once, default the core count). Arguments after
# -- go to ctest. The build directory must have been built (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=0
regex=""
build=""
checked=0
load=2
cores=$(nproc)
jobs=$cores
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    -R) regex=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --checked) checked=1; shift ;;
    --load) load=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "test-under-load.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

command -v stress-ng >/dev/null || scripts/bootstrap.sh
workers=$((cores * load))
stress-ng --cpu "$workers" --cpu-method all --timeout 0 --quiet &
stress_pid=$!
stop_load() { kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true; }
trap stop_load EXIT
trap 'exit 130' INT TERM
echo "== under load: $workers stress-ng workers on $cores cores (pid $stress_pid)"

if [ "$repeat" -le 0 ]; then
  scripts/test.sh "${extra[@]}"
  exit $?
fi

if [ -z "$build" ]; then
  if [ "$checked" = 1 ]; then build=build-checked; else build=build; fi
fi
if [ "$checked" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
[ -f "$build/CTestTestfile.cmake" ] || { echo "test-under-load.sh: $build is not a built tree" >&2; exit 2; }

declare -A passed failed
logs=$(mktemp -d)
for ((i = 1; i <= repeat; i++)); do
  out="$logs/run-$i.log"
  args=(--output-on-failure --parallel "$jobs" --timeout 900)
  [ -n "$regex" ] && args+=(-R "$regex")
  (cd "$build" && ctest "${args[@]}" "${extra[@]}") >"$out" 2>&1 || true
  while read -r name verdict; do
    if [ "$verdict" = Passed ]; then
      passed[$name]=$(( ${passed[$name]:-0} + 1 ))
    else
      failed[$name]=$(( ${failed[$name]:-0} + 1 ))
      cp "$out" "$logs/failed-$name-$i.log"
    fi
  done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\1 \3/p' "$out")
  echo "run $i/$repeat: $(grep -E '% tests passed' "$out" || echo 'no summary')"
done

echo "== $repeat runs under load ($workers workers on $cores cores), $build:"
status=0
for name in $(printf '%s\n' "${!passed[@]}" "${!failed[@]}" | sort -u); do
  p=${passed[$name]:-0}
  f=${failed[$name]:-0}
  printf '%-40s passed %3d of %d\n' "$name" "$p" "$((p + f))"
  [ "$f" -eq 0 ] || status=1
done
[ "$status" -eq 0 ] || echo "logs of the failed runs: $logs"
exit $status
