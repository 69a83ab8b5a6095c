#!/usr/bin/env bash
# Arbenix against a simulated fleet, in a network lab of its own.
#
#   scripts/demo.sh [--headless] [--screenshot FILE] [--keep-running]
#
# Builds a lab (scripts/lab.sh): the application's network namespace joined by
# a veth link to a namespace of 16 simulated displays (scripts/demo/fleet.json:
# series 2 to 10 with the interesting cases: newer firmware, up to date,
# locked, HTTP server off, standby, not answering, power save, USB only, no
# firmware). The catalog server (scripts/demo/catalog.json: real ZIP
# archives) runs on the application namespace's own loopback. Arbenix's
# broadcast search therefore reaches the simulated displays and nothing
# else, and nothing it sends leaves the lab. Settings and firmware cache live
# in a temporary HOME; the user's own are never touched. The run reports and
# the log file outlive the demo: at its end they are copied to
# <build>/demo-records/<date and time>/ (ARBENIX_DEMO_RECORDS moves that
# folder), and the demo names the folder.
#
# With a desktop session (an X display reachable from the lab) the window
# opens there; closing it ends the demo. Without one the demo runs under
# Xvfb, writes a screenshot of the populated window (default
# <build>/demo-screenshot.png) and ends, unless --keep-running.
# Ending the demo (window closed, Ctrl-C, kill, hang-up of its terminal)
# removes the namespaces, the veth link, the processes and the temporary
# folder (settings and firmware cache), after keeping the records.
#
# Needs root for the network namespaces; re-runs itself through sudo if it
# can. Environment: ARBENIX_BUILD_DIR (default build).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ARBENIX_BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
records_root=${ARBENIX_DEMO_RECORDS:-$build/demo-records}
case "$records_root" in /*) ;; *) records_root="$PWD/$records_root" ;; esac

headless=0 keep=0 screenshot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1; shift ;;
    --keep-running) keep=1; shift ;;
    --screenshot) screenshot=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ -n "$screenshot" ] || screenshot="$build/demo-screenshot.png"
case "$screenshot" in /*) ;; *) screenshot="$PWD/$screenshot" ;; esac

app="$build/bin/arbenix"
sim="$build/bin/arbenix-display-sim"
for f in "$app" "$sim"; do
  [ -x "$f" ] || { echo "demo.sh: $f is missing; build the targets arbenix and arbenix-display-sim first" >&2; exit 1; }
done

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    echo "demo.sh: the lab needs root for its network namespaces; asking sudo" >&2
    # Root reaches the user's X display with the user's X authority.
    [ -n "${XAUTHORITY:-}" ] || { [ -f "$HOME/.Xauthority" ] && export XAUTHORITY="$HOME/.Xauthority"; }
    args=()
    [ "$headless" = 1 ] && args+=(--headless)
    [ "$keep" = 1 ] && args+=(--keep-running)
    exec sudo --preserve-env=DISPLAY,XAUTHORITY,ARBENIX_BUILD_DIR,ARBENIX_DEMO_RECORDS "$0" "${args[@]}" --screenshot "$screenshot"
  fi
  echo "demo.sh: the demo needs root (or sudo) to build its network lab." >&2
  echo "         To run Arbenix on the real network instead: scripts/run.sh --no-demo" >&2
  exit 1
fi

work=""
LAB_PID=""
lab_started=0
# The run reports and log files of this run, copied out of the temporary HOME
# before it goes: what the demo announced while it ran is still there after it.
keep_records() {
  [ -n "$work" ] && [ -d "$work/home" ] || return 0
  local kept found=0 dir
  kept="$records_root/$(date +%Y-%m-%dT%H-%M-%S)"
  while IFS= read -r -d '' dir; do
    [ -n "$(ls -A "$dir" 2>/dev/null)" ] || continue
    mkdir -p "$kept" && cp -a "$dir" "$kept/" && found=1
  done < <(find "$work/home" -type d \( -name logs -o -name reports \) -path '*Arbenix*' -print0 2>/dev/null)
  [ "$found" = 1 ] && echo "demo.sh: the run reports and the log file of this demo are kept in $kept" >&2
  return 0
}
cleanup() {
  local rc=$?
  # Runs to the end: a hang-up or Ctrl-C reaches every process of the demo at
  # once, and a second signal must not cut this short (the lab below would
  # lose its teardown, this run its temporary folder).
  trap '' INT TERM HUP
  trap - EXIT
  set +e
  if [ -n "$LAB_PID" ] && kill -0 "$LAB_PID" 2>/dev/null; then
    kill -TERM "$LAB_PID" 2>/dev/null || true
    wait "$LAB_PID" 2>/dev/null || true
  fi
  # Should the lab have been killed outright, its namespaces and folder go now.
  [ "$lab_started" = 1 ] && "$root/scripts/lab.sh" cleanup >/dev/null 2>&1
  # An Xvfb that was killed leaves its lock and socket in /tmp.
  local n
  n=$({ tr -dc 0-9 < "$work/xvfb.display"; } 2>/dev/null || true)
  if [ -n "$n" ] && [ -f "/tmp/.X$n-lock" ] && ! kill -0 "$({ tr -dc 0-9 < "/tmp/.X$n-lock"; } 2>/dev/null)" 2>/dev/null; then
    rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  fi
  keep_records
  [ -n "$work" ] && rm -rf "$work"
  exit "$rc"
}
# The traps come before the temporary folder, so no signal can leave it behind.
trap cleanup EXIT
# A signal shuts the others out at once: the same one often arrives twice
# (from the terminal or group and again from the caller passing it on), and a
# second one must not cut the teardown short.
trap 'trap "" INT TERM HUP; exit 130' INT
trap 'trap "" INT TERM HUP; exit 143' TERM
trap 'trap "" INT TERM HUP; exit 129' HUP
work=$(mktemp -d /tmp/arbenix-demo.XXXXXX)
log="$build/demo-arbenix.log"
: > "$log"

echo "demo.sh: 16 simulated displays, catalog server and Arbenix in a private network lab" >&2
echo "demo.sh: application output goes to $log" >&2
echo "demo.sh: settings and firmware cache of this run in $work (removed at the end)" >&2
echo "demo.sh: run reports and the log file are kept in $records_root when the demo ends" >&2
# In the background so that a signal to this script reaches the lab at once.
DEMO_WORK="$work" DEMO_APP="$app" DEMO_SOURCE="$root" DEMO_HEADLESS="$headless" \
DEMO_SCREENSHOT="$screenshot" DEMO_KEEP="$keep" DEMO_LOG="$log" \
  "$root/scripts/lab.sh" run --fleet "$root/scripts/demo/fleet.json" --sim "$sim" \
  -- "$root/scripts/demo/in-lab.sh" <&0 &
LAB_PID=$!
lab_started=1
rc=0; wait "$LAB_PID" || rc=$?
LAB_PID=""
exit "$rc"
