#!/usr/bin/env bash
# The demo's inside half: runs in the lab's application namespace (started by
# scripts/demo.sh through scripts/lab.sh), where the only links are loopback
# and the veth to the simulated displays. Starts the catalog server on this
# namespace's own loopback, then Arbenix with an isolated HOME, on the
# desktop's X display or, without one, under Xvfb with a screenshot.
#
# Environment (set by scripts/demo.sh):
#   DEMO_WORK        temporary folder of this run (removed by demo.sh)
#   DEMO_APP         the arbenix executable
#   DEMO_SOURCE      the source tree
#   DEMO_HEADLESS    1: always use Xvfb
#   DEMO_SCREENSHOT  where the Xvfb screenshot goes
#   DEMO_KEEP        1: under Xvfb, keep running after the screenshot
#   DEMO_LOG         where the application's output goes
set -euo pipefail

say() { echo "demo: $*" >&2; }

CATALOG_PID=""
XVFB_PID=""
APP_PID=""
stop_children() {
  local rc=$?
  # Runs to the end: the same signal often reaches this script twice (from
  # the terminal and from the lab passing it on).
  trap '' INT TERM HUP
  trap - EXIT
  set +e
  # Quickly: the lab gives its command a few seconds before it kills
  # whatever is left in the namespace, and Xvfb should remove its own lock.
  local pids=() pid
  if [ -n "$APP_PID" ] && kill -TERM "$APP_PID" 2>/dev/null; then
    # A moment to close the window before its X server goes.
    for _ in $(seq 1 15); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    pids+=("$APP_PID")
  fi
  for pid in "$XVFB_PID" "$CATALOG_PID"; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  exit "$rc"
}
trap stop_children EXIT
# A signal shuts the others out at once: the same one often arrives twice
# (from the terminal or group and again from the caller passing it on), and a
# second one must not cut the teardown short.
trap 'trap "" INT TERM HUP; exit 130' INT
trap 'trap "" INT TERM HUP; exit 143' TERM
trap 'trap "" INT TERM HUP; exit 129' HUP

# ------------------------------------------------------------ catalog server
# The maker's web server, played on this namespace's loopback: HTTPS with a
# test CA made for this run, the demo catalog and real firmware archives.
mkdir -p "$DEMO_WORK/catalog"
python3 "$DEMO_SOURCE/tests/support/catalogserver/catalog_server.py" --workdir "$DEMO_WORK/catalog" \
  --host 127.0.0.1 --releases "$DEMO_SOURCE/scripts/demo/catalog.json" --no-stdin-watch \
  > "$DEMO_WORK/catalog.out" 2> "$DEMO_WORK/catalog.err" &
CATALOG_PID=$!
for _ in $(seq 1 300); do
  grep -q '^READY ' "$DEMO_WORK/catalog.out" 2>/dev/null && break
  kill -0 "$CATALOG_PID" 2>/dev/null || { cat "$DEMO_WORK/catalog.err" >&2; say "the catalog server did not start"; exit 1; }
  sleep 0.1
done
ready=$(grep -m1 '^READY ' "$DEMO_WORK/catalog.out" | cut -c7-) || { say "the catalog server was not ready within 30 s"; exit 1; }
https_port=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["https_port"])' "$ready")
ca_file=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["ca_file"])' "$ready")
say "catalog server at https://127.0.0.1:$https_port (inside the lab)"

# ------------------------------------------------------------ application environment
# Settings, firmware cache and the single-instance lock live in this run's
# temporary HOME: the user's own Arbenix settings are never read or written.
home="$DEMO_WORK/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
chmod 700 "$home/run"
app_env=(
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
  ARBENIX_CATALOG_HOST="127.0.0.1:$https_port" ARBENIX_EXTRA_CA_CERTS="$ca_file"
  QT_QPA_PLATFORM=xcb
)
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER WAYLAND_DISPLAY

# Waits until the displays have been quiet for a while after the first
# control-protocol request, that is until the search and every query ended.
wait_for_fleet() {
  local log=${ARBENIX_LAB_LOG:-} last=-1 size quiet=0
  for _ in $(seq 1 120); do
    sleep 1
    kill -0 "$APP_PID" 2>/dev/null || return 1
    [ -n "$log" ] && [ -s "$log" ] || continue
    grep -q '"tcp"' "$log" 2>/dev/null || continue
    size=$(stat -c %s "$log")
    if [ "$size" -eq "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$size; fi
    [ "$quiet" -ge 4 ] && return 0
  done
  return 0
}

display_usable=0
if [ "${DEMO_HEADLESS:-0}" != 1 ] && [ -n "${DISPLAY:-}" ]; then
  # Tried from inside the lab: an X server reached over TCP (SSH forwarding,
  # localhost:10) is on the host's network and out of reach here.
  if xdpyinfo >/dev/null 2>&1; then display_usable=1; fi
fi

if [ "$display_usable" = 1 ]; then
  say "opening the window on $DISPLAY; close it (or press Ctrl-C) to end the demo"
  say "to try a LAN update: untick the display that does not answer (10.213.0.14), then"
  say "press \"Update firmware via LAN\"; the simulated displays take the firmware over the lab link"
  env "${app_env[@]}" "$DEMO_APP" >> "$DEMO_LOG" 2>&1 &
  APP_PID=$!
  rc=0; wait "$APP_PID" || rc=$?
  APP_PID=""
  exit "$rc"
fi

# ------------------------------------------------------------ headless: Xvfb + screenshot
if [ "${DEMO_HEADLESS:-0}" = 1 ]; then
  say "headless run requested: running under Xvfb"
elif [ -n "${DISPLAY:-}" ]; then
  say "the X display $DISPLAY cannot be reached from inside the lab (an X server over TCP, such as SSH"
  say "forwarding, is outside it); running under Xvfb instead. To watch the window, run scripts/run.sh"
  say "in a terminal of a local desktop session (DISPLAY=:0 or similar)."
else
  say "no desktop session (DISPLAY is not set): running under Xvfb and writing a screenshot."
  say "To watch the window, run scripts/run.sh in a terminal of a desktop session."
fi
exec 4> "$DEMO_WORK/xvfb.display"
Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp -nolisten unix-abstract 2>/dev/null > "$DEMO_WORK/xvfb.err" &
XVFB_PID=$!
exec 4>&-
for _ in $(seq 1 100); do
  [ -s "$DEMO_WORK/xvfb.display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || { say "Xvfb did not start"; exit 1; }
  sleep 0.1
done
display_number=$(tr -dc 0-9 < "$DEMO_WORK/xvfb.display")
[ -n "$display_number" ] || { say "Xvfb did not report its display"; exit 1; }
export DISPLAY=":$display_number"
unset XAUTHORITY

# The window nearly fills the virtual screen, so the screenshot shows every column.
mkdir -p "$home/.config/Korvell"
printf '[Settings]\nMain Dialog Width=1560\nMain Dialog Height=940\n' > "$home/.config/Korvell/Arbenix.conf"
env "${app_env[@]}" "$DEMO_APP" >> "$DEMO_LOG" 2>&1 &
APP_PID=$!
say "waiting for the search and the display queries to end..."
wait_for_fleet || { say "Arbenix ended early; see $DEMO_LOG"; exit 1; }
sleep 1
mkdir -p "$(dirname "$DEMO_SCREENSHOT")"
if import -display "$DISPLAY" -window root "$DEMO_SCREENSHOT.tmp.png" 2>/dev/null \
   && mv "$DEMO_SCREENSHOT.tmp.png" "$DEMO_SCREENSHOT"; then
  say "screenshot of the populated window: $DEMO_SCREENSHOT"
else
  rm -f "$DEMO_SCREENSHOT.tmp.png"
  say "could not take the screenshot"; exit 1
fi
if [ "${DEMO_KEEP:-0}" = 1 ]; then
  say "still running under Xvfb (display $DISPLAY inside the lab); press Ctrl-C to end the demo"
  rc=0; wait "$APP_PID" || rc=$?
  APP_PID=""
  exit "$rc"
fi
exit 0
