#!/usr/bin/env bash
# Starts the demo headless, ends it in each way an operator can (kill, kill
# of its process group, hang-up of its terminal, Ctrl-C, the window closing),
# and checks that nothing of it remains: no lab namespace, no process that ran
# in the lab, no temporary folder, no X server lock.
#
#   demo-ends-cleanly.sh <source dir> <arbenix> <arbenix-display-sim>
#
# Needs root (the lab's network namespaces) and Xvfb; exits with 77 (skipped)
# and a message otherwise.
set -uo pipefail

src=$1 app=$2 sim=$3
skip() { echo "SKIP: $*" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the demo's network lab needs root"
command -v ip >/dev/null || skip "iproute2 (ip) is missing"
ip netns list >/dev/null 2>&1 || skip "this system does not allow network namespaces"
command -v Xvfb >/dev/null || skip "Xvfb is missing (scripts/bootstrap.sh installs it)"

# The demo runs the binaries of one build folder.
build=$(dirname "$(dirname "$app")")
[ "$sim" -ef "$build/bin/arbenix-display-sim" ] || { echo "FAIL: $sim is not beside $app" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
running() { [ -e "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }

readonly RUNNING="waiting for the search and the display queries"   # everything runs
readonly SETTING_UP="display(s) in arbenix-lab-"                      # lab up, catalog server starting

# run_case <name> <signal> <pid|group|window> <line of the demo's output to wait for>
# Runs one demo in a session of its own (as from a terminal: its own process
# group, Ctrl-C not ignored) with the files of this case in $out/<name>; exits
# with the number of faults found.
run_case() {
  local case_name=$1 signal=$2 target=$3 marker=$4 failures=0 demo
  local dir="$out/$(echo "$case_name" | tr -c 'a-zA-Z0-9\n' _)"
  mkdir -p "$dir"
  fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }
  ARBENIX_BUILD_DIR="$build" ARBENIX_DEMO_RECORDS="$dir/records" \
    setsid env --default-signal=INT,TERM,HUP "$src/scripts/demo.sh" --headless \
    --keep-running --screenshot "$dir/screenshot.png" > "$dir/demo.log" 2>&1 < /dev/null &
  demo=$!
  # setsid makes the new session in the child itself, a moment after the fork.
  local own_group=0
  for _ in $(seq 1 100); do
    [ "$(ps -o pgid= -p "$demo" | tr -d ' ')" = "$demo" ] && { own_group=1; break; }
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.05
  done
  [ "$own_group" = 1 ] || fail "the demo did not get a process group of its own"
  # Whatever happens to this check, the demo does not outlive it.
  trap 'kill -TERM -- "-$demo" 2>/dev/null' EXIT

  local up=0
  for _ in $(seq 1 900); do
    grep -qF "$marker" "$dir/demo.log" && { up=1; break; }
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$up" != 1 ]; then
    fail "the demo did not come up:"; cat "$dir/demo.log" >&2
    kill -TERM -- "-$demo" 2>/dev/null; wait "$demo" 2>/dev/null
    exit "$failures"
  fi
  local work namespaces lab_pid pids p x app_pid=""
  work=$(sed -n 's/^demo\.sh: settings and firmware cache of this run in \(.*\) (removed at the end)$/\1/p' "$dir/demo.log")
  namespaces=$(sed -n 's/^lab\.sh: .* in \(arbenix-lab-[0-9]*-dsp\), application namespace \(arbenix-lab-[0-9]*-app\),.*/\1 \2/p' "$dir/demo.log")
  lab_pid=$(echo "$namespaces" | sed 's/^arbenix-lab-\([0-9]*\)-.*/\1/')
  [ -n "$work" ] && [ -d "$work" ] || fail "no temporary folder reported"
  [ -n "$lab_pid" ] || fail "no lab reported"
  pids=""
  for ns in $namespaces; do pids="$pids $(ip netns pids "$ns")"; done
  for p in $pids; do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$(readlink -f "$app")" ] && app_pid=$p
  done
  [ "$marker" != "$RUNNING" ] || [ -n "$app_pid" ] || fail "Arbenix is not running in the lab"
  x=$({ tr -dc 0-9 < "$work/xvfb.display"; } 2>/dev/null)

  case "$target" in
    pid) kill "-$signal" "$demo" ;;
    group) kill "-$signal" -- "-$demo" ;;
    window) kill "-$signal" "$app_pid" ;;   # Arbenix closes its window as on File › Exit
  esac
  local ended=0 rc=0
  for _ in $(seq 1 300); do
    kill -0 "$demo" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  if [ "$ended" != 1 ]; then
    fail "the demo still runs 30 s after SIG$signal"
    kill -KILL -- "-$demo" 2>/dev/null
  fi
  wait "$demo"; rc=$?
  trap - EXIT

  # A run ended by a signal does not report success.
  if [ "$target" != window ]; then
    [ "$rc" -ne 0 ] || fail "the demo exited with 0 after SIG$signal"
  fi
  for ns in $namespaces; do
    ip netns list | awk '{print $1}' | grep -qx "$ns" && fail "namespace $ns is left behind"
  done
  [ -n "$work" ] && [ -e "$work" ] && fail "temporary folder $work is left behind"
  [ -n "$lab_pid" ] && compgen -G "/tmp/arbenix-lab-$lab_pid.*" >/dev/null && fail "the lab's folder /tmp/arbenix-lab-$lab_pid.* is left behind"
  for p in $pids; do
    # Killed processes may take a moment to go (and an exited one stays a
    # zombie until whoever adopted it reaps it).
    for _ in $(seq 1 50); do running "$p" || break; sleep 0.1; done
    running "$p" && fail "process $p ($(tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null)) of the lab still runs"
  done
  [ -n "$x" ] && [ -e "/tmp/.X$x-lock" ] && fail "the lock of the X display :$x is left behind"
  [ "$failures" -ne 0 ] || echo "ok [$case_name]: ended with status $rc, nothing left behind" >&2
  exit "$failures"
}

# All at once (each demo has a lab, an X display and folders of its own).
cases=(
  "kill (SIGTERM)|TERM|pid|$RUNNING"
  "kill of the process group (SIGTERM)|TERM|group|$RUNNING"
  "terminal closed (SIGHUP to the process group)|HUP|group|$RUNNING"
  "Ctrl-C (SIGINT to the process group)|INT|group|$RUNNING"
  "Ctrl-C while the lab is being set up|INT|group|$SETTING_UP"
  "window closed|TERM|window|$RUNNING"
)
checks=()
for c in "${cases[@]}"; do
  IFS='|' read -r name signal target marker <<< "$c"
  ( run_case "$name" "$signal" "$target" "$marker" ) &
  checks+=($!)
done
failures=0
for pid in "${checks[@]}"; do
  wait "$pid" || failures=$((failures + $?))
done
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
