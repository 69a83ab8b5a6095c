#!/usr/bin/env bash
# Starts the demo headless, ends it in each way an operator can (kill, kill of
# the whole process group, hang-up of its terminal, Ctrl-C, the window
# closing), and checks that nothing of it remains: no lab namespace, no
# process that ran in the lab, no temporary folder, no X server lock.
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

# Job control: every demo gets a process group of its own (as in a terminal),
# and Ctrl-C is not ignored by it as it would be by a plain background job.
set -m
out=$(mktemp -d)
demo=""
finish() {
  if [ -n "$demo" ] && kill -0 "$demo" 2>/dev/null; then
    kill -TERM -- "-$demo" 2>/dev/null
    wait "$demo" 2>/dev/null
  fi
  rm -rf "$out"
}
trap finish EXIT

failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }
running() { [ -e "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }

readonly RUNNING="waiting for the search and the display queries"   # everything runs
readonly SETTING_UP="display(s) in arbenix-lab-"                      # lab up, catalog server starting

# run_case <name> <signal> <pid|group|window> <line of the demo's output to wait for>
run_case() {
  case_name=$1
  local signal=$2 target=$3 marker=$4 failures_before=$failures
  ARBENIX_BUILD_DIR="$build" "$src/scripts/demo.sh" --headless --keep-running \
    --screenshot "$out/screenshot.png" > "$out/demo.log" 2>&1 < /dev/null &
  demo=$!

  local up=0
  for _ in $(seq 1 900); do
    grep -qF "$marker" "$out/demo.log" && { up=1; break; }
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$up" != 1 ]; then
    fail "the demo did not come up:"; cat "$out/demo.log" >&2
    kill -TERM -- "-$demo" 2>/dev/null; wait "$demo" 2>/dev/null; demo=""
    return
  fi
  local work namespaces lab_pid pids p x app_pid=""
  work=$(sed -n 's/^demo\.sh: settings and firmware cache of this run in \(.*\) (removed at the end)$/\1/p' "$out/demo.log")
  namespaces=$(sed -n 's/^lab\.sh: .* in \(arbenix-lab-[0-9]*-dsp\), application namespace \(arbenix-lab-[0-9]*-app\),.*/\1 \2/p' "$out/demo.log")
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
  demo=""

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
  [ "$failures" -ne "$failures_before" ] || echo "ok [$case_name]: ended with status $rc, nothing left behind" >&2
}

run_case "kill (SIGTERM)" TERM pid "$RUNNING"
run_case "kill of the process group (SIGTERM)" TERM group "$RUNNING"
run_case "terminal closed (SIGHUP to the process group)" HUP group "$RUNNING"
run_case "Ctrl-C (SIGINT to the process group)" INT group "$RUNNING"
run_case "Ctrl-C while the lab is being set up" INT group "$SETTING_UP"
run_case "window closed" TERM window "$RUNNING"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
