#!/usr/bin/env bash
# Builds the benchmarks (bench/) and runs them all; prints every table and
# writes the summary into docs/benchmarks.md (between its bench markers, so
# the notes around the table stay). Not part of the test pass.
#
#   scripts/bench.sh            everything (the network benchmarks need root:
#                               private network namespaces and the lab)
#   scripts/bench.sh --no-doc   print only, leave docs/benchmarks.md alone
#   scripts/bench.sh --cores 2  every benchmark (and the lab's simulated
#                               displays) pinned to the first 2 processors with
#                               taskset; written to its own section of the doc
#
# Every figure is a ratio against a reference measured in the same run
# (curl, md5sum, one update alone, the protocol's search window, a repaint).
# Big files are made at run time in temporary folders and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
write_doc=1
cores=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-doc) write_doc=0 ;;
    --cores) cores=${2:?--cores needs a number}; shift ;;
    *) echo "bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
pin=()
marker=bench
machine="$(nproc) cores"
if [ -n "$cores" ]; then
  pin=(taskset -c "0-$((cores - 1))")
  marker="bench-${cores}cores"
  machine="$cores of $(nproc) cores (every benchmark and the lab's simulated displays pinned with taskset -c 0-$((cores - 1)))"
fi
build=${ARBENIX_BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# ARBENIX_BENCH_JOBS bounds the build on a shared machine.
cmake --build "$build" --parallel "${ARBENIX_BENCH_JOBS:-$(nproc)}"

work=$(mktemp -d /tmp/arbenix-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Settings, caches and the single-instance lock of the benchmarks stay here.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
log="$work/bench.log"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > "$log"

run() { # title, command...
  local title=$1; shift
  echo "== $title" | tee -a "$log"
  echo "\$ $*" >> "$log"
  local rc=0
  "${pin[@]}" "$@" 2> "$work/stderr" | tee -a "$log" || rc=$?
  if [ "$rc" -eq 77 ]; then echo "  skipped: $(tail -n 1 "$work/stderr")" | tee -a "$log"
  elif [ "$rc" -ne 0 ]; then echo "  FAILED ($rc): $(tail -n 3 "$work/stderr" | tr '\n' ' ')" | tee -a "$log"; fi
  echo | tee -a "$log"
}

b="$build/bench"
netns="$root/tests/support/netns-run.sh"
# Benchmarks that need nothing but the offscreen platform.
for bench in "$b"/*; do
  case "$(basename "$bench")" in
    bench_transfer|bench_lanupdate|bench_window) continue ;;
  esac
  [ -f "$bench" ] && [ -x "$bench" ] && run "$(basename "$bench")" "$bench"
done
# The benchmarks before it leave gigabytes of dirty pages behind; their
# write-back would land in the middle of the disk rows.
sync
run "bench_transfer (loopback)" env ARBENIX_BENCH_DISK_DIR="$build" "$b/bench_transfer" --rounds 3
run "bench_lanupdate (private network namespace)" "$netns" "$b/bench_lanupdate" --compare --jobs 20 --size 256 --rounds 3
run "bench_window targeted (private network namespace)" "$netns" "$b/bench_window" targeted
run "bench_window ui (private network namespace)" "$netns" "$b/bench_window" ui
run "bench_window broadcast (network lab, 254 displays)" "$root/scripts/lab.sh" run --displays 254 \
  --sim "$build/bin/arbenix-display-sim" -- "$b/bench_window" broadcast 254
# The responsiveness runs start the simulator at nice 10. The thousand
# simulated displays stand for a thousand separate machines; here they share
# the processors with the window, and on two cores their answering kept the
# GUI thread waiting for a processor for 1.3 to 1.5 s of a 4 s search (its
# run-queue wait, read by ARBENIX_BENCH_STALLS=1), which the probe then
# counted as the window's own lateness. The product runs as it always does.
run "bench_window responsiveness (network lab, 1000 displays, answers spread over 1 s)" "$root/scripts/lab.sh" run \
  --displays 1000 --jitter 1000 --sim-nice 10 --sim "$build/bin/arbenix-display-sim" -- \
  "$b/bench_window" responsiveness 1000 "answers spread over 1 s"
run "bench_window responsiveness (network lab, 1000 displays, answers at once)" "$root/scripts/lab.sh" run \
  --displays 1000 --sim-nice 10 --sim "$build/bin/arbenix-display-sim" -- \
  "$b/bench_window" responsiveness 1000 "answers at once"

table() {
  echo "| Benchmark | Measured | Reference | Ratio | Target | Result | Note |"
  echo "|---|---|---|---|---|---|---|"
  # A "|" inside a cell would end it.
  grep -P '^RESULT\t' "$log" | sed 's/|/\\|/g' | while IFS=$'\t' read -r _ name value unit refname refvalue ratio target verdict note; do
    echo "| $name | $value $unit | $refname: $refvalue $unit | ${ratio}x | $target | $verdict | $note |"
  done
}
echo "== Summary"
table

[ "$write_doc" = 1 ] || exit 0
doc="$root/docs/benchmarks.md"
mkdir -p "$root/docs"
generated="$work/generated.md"
{
  echo "<!-- $marker:begin (written by scripts/bench.sh; edit outside the markers) -->"
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $machine ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))," \
       "$(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo) RAM, build type RelWithDebInfo, commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD -- . ':!docs' 2>/dev/null || echo ' with uncommitted changes'), load average before the run ${load_before}."
  echo
  table
  echo
  echo "<details><summary>Full output</summary>"
  echo
  echo '```'
  grep -vP '^RESULT\t' "$log"
  echo '```'
  echo "</details>"
  echo "<!-- $marker:end -->"
} > "$generated"
if [ -f "$doc" ] && grep -q "<!-- $marker:begin" "$doc" && grep -q "<!-- $marker:end -->" "$doc"; then
  python3 - "$doc" "$generated" "$marker" <<'PY'
import re, sys
doc, gen, marker = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(doc, encoding="utf-8").read()
new = open(gen, encoding="utf-8").read().rstrip("\n")
start = text.index("<!-- %s:begin" % marker)
end = text.index("<!-- %s:end -->" % marker) + len("<!-- %s:end -->" % marker)
open(doc + ".tmp", "w", encoding="utf-8").write(text[:start] + new + text[end:])
PY
  mv "$doc.tmp" "$doc"
elif [ -f "$doc" ]; then
  { echo; cat "$generated"; } >> "$doc"
else
  { echo "# Benchmarks"; echo; echo "Reproduce: \`sudo scripts/bench.sh\`"; echo; cat "$generated"; } > "$doc"
fi
echo "bench.sh: wrote $doc"
