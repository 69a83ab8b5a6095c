#!/usr/bin/env bash
# Screenshots of the main window as operators see it: the real application
# under Xvfb, against a simulated fleet and the test catalog server, once
# with the application's Light and once with its Dark theme (View › Theme,
# stored in the settings). Writes
# docs/screenshots/main-light.png and main-dark.png. Then the same window runs
# one LAN update over the fleet (tools/run-shot) and the picture of its end,
# the rows' re-read results under the run's summary, goes to the user guides:
# resources/readme/images/run-summary.png (ARBENIX_GUIDE_IMAGE_DIR, and
# ARBENIX_GUIDE_IMAGE_NAME for the file name), the History view opened
# afterwards on a display the run verified: history.png
# (ARBENIX_GUIDE_HISTORY_NAME), and the four moments of that run (a display's
# firmware going over, its restart, its re-read, the summary) side by side to
# run-moments.png beside them (ARBENIX_MOMENTS_IMAGE for another path). Every
# picture is of the window at its default size (871 x 566).
# ARBENIX_RUN_THEME=Dark pictures the run in the Dark theme.
#
#   sudo scripts/screenshot.sh            (ARBENIX_BUILD_DIR=build by default)
#
# Everything runs in a private network namespace with only loopback, so the
# application's searches and the simulated displays never meet a real LAN.
# Needs root (for the namespace), xvfb-run, xwd, xwininfo and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--inside" ]; then
  build=${ARBENIX_BUILD_DIR:-build}
  out=${ARBENIX_SCREENSHOT_DIR:-docs/screenshots}
  guide=${ARBENIX_GUIDE_IMAGE_DIR:-resources/readme/images}
  if [ "$(id -u)" -ne 0 ]; then
    echo "screenshot.sh: needs root for a private network namespace (run with sudo)" >&2
    exit 77
  fi
  for tool in xvfb-run xwd xwininfo convert unshare ip python3; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/bootstrap.sh)" >&2; exit 1; }
  done
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target arbenix arbenix-display-sim arbenix-run-shot
  mkdir -p "$out" "$guide"
  exec unshare --net -- "$0" --inside "$(cd "$build" && pwd)" "$(cd "$out" && pwd)" "$(cd "$guide" && pwd)"
fi

build=$2
out=$3
guide=$4
guide_name=${ARBENIX_GUIDE_IMAGE_NAME:-run-summary.png}
moments_image=${ARBENIX_MOMENTS_IMAGE:-$guide/run-moments.png}
default_width=871 default_height=566
history_name=${ARBENIX_GUIDE_HISTORY_NAME:-history.png}
ip link set lo up
work=$(mktemp -d /tmp/arbenix-screenshot.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The catalog: one release per model of the fleet below, with firmware files
# the catalog server makes up (for the run picture).
cat > "$work/releases.json" <<'JSON'
{
  "scheme": "https",
  "info": { "databaseVersion": 12, "latestAppBuildWindows": 260807 },
  "firmware": [
    { "models": ["CV5-650"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 900, "numPACComponents": 3, "powerLEDBinkCodeProgress": 1,
      "powerLEDBinkCodeDone": 2, "powerLEDBinkCodeError": 3,
      "documentationList": [ { "name": "User manual", "url": "https://korvell.example/docs/cv5-650" },
                             { "name": "Installation guide", "url": "https://korvell.example/docs/cv5-650-install" } ],
      "file": { "name": "CV5650_R3.52.zip", "members": [ { "name": "CV5650_R3.52.pac", "size": 400000 } ] },
      "changes": { "version": "3.52", "revision": "3.52",
                   "changeList": "Faster input switching|Fixes HDMI-CEC standby on some players|Security updates" },
      "previousVersionChangeList": [ { "version": "3.45", "revision": "3.45", "changeList": "Daisy-chain stability" } ] },
    { "models": ["QHD-860"], "seriesName": "SERIES_QUADHD", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 600, "numPACComponents": 1,
      "file": { "name": "QHD860_R2.10.zip", "members": [ { "name": "QHD860_R2.10.pac", "size": 300000 } ] },
      "changes": { "version": "2.10", "revision": "2.10", "changeList": "Initial release" } },
    { "models": ["MER-75"], "seriesName": "SERIES_MERLIN", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 1200, "numPACComponents": 4,
      "file": { "name": "MER75_R2.10.zip", "members": [ { "name": "MER75_R2.10.pac", "size": 300000 } ] },
      "changes": { "version": "2.10", "revision": "2.10", "changeList": "Touch calibration fixes" } },
    { "models": ["SIR-98"], "seriesName": "SERIES_SIROCCO", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 1500, "numPACComponents": 1,
      "file": { "name": "SIR98_R11.5.bin", "size": 300000 },
      "changes": { "version": "11.5", "revision": "11.5", "changeList": "Colour uniformity improvements" } },
    { "models": ["RXH-6000"], "seriesName": "SERIES_RXH", "updateViaHTTP": 0, "updateViaUSB": 1,
      "file": { "name": "RXH6000_R10.3.zip", "members": [ { "name": "RXH6000_R10.3.bin", "size": 300000 } ] },
      "changes": { "version": "10.3", "revision": "10.3", "changeList": "Lamp timer fix" } },
    { "models": ["CV4-551"], "seriesName": "SERIES_CORVID4", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 600, "numPACComponents": 1,
      "file": { "name": "CV4551_R1.30.bin", "size": 300000 },
      "changes": { "version": "1.30", "revision": "1.30", "changeList": "Scheduler fixes" } },
    { "models": ["CV5-550UN"], "seriesName": "SERIES_CORVID5_UN", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 900, "numPACComponents": 3,
      "file": { "name": "CV5550UN_R6.00.zip", "members": [ { "name": "CV5550UN_R6.00.pac", "size": 300000 } ] },
      "changes": { "version": "6.00", "revision": "6.00", "changeList": "Initial release" } }
  ]
}
JSON

# The fleet: a mixed wall with the states operators meet every day.
cat > "$work/fleet.json" <<'JSON'
{
  "displays": [
    { "address": "127.0.0.101", "modelName": "CV5-650", "serial": "53000101", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.40", "components": ["3.40", "1.12", "0.98", ""], "assetTag": "Gate A12 arrivals" },
    { "address": "127.0.0.102", "modelName": "QHD-860", "serial": "42000102", "seriesByUdp": 2, "catalogSeries": 2,
      "revision": "2.10", "components": ["2.10", "1.00", "1.00", "1.00"], "assetTag": "Control room wall 1" },
    { "address": "127.0.0.103", "modelName": "MER-75", "serial": "54000103", "seriesByUdp": 4, "catalogSeries": 4,
      "revision": "2.00", "components": ["2.00", "2.00", "2.00", "2.00"], "webLocked": true, "assetTag": "Lobby kiosk" },
    { "address": "127.0.0.104", "modelName": "SIR-98", "serial": "61000104", "seriesByUdp": 11, "catalogSeries": 11,
      "revision": "11.0", "components": ["11.0", "", "", ""], "httpServerMode": 1, "assetTag": "Ward 4 nurses' station" },
    { "address": "127.0.0.105", "modelName": "CV5-650", "serial": "53000105", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.40", "components": ["3.40", "1.12", "0.98", ""], "powerState": 2, "assetTag": "Gate A14 departures" },
    { "address": "127.0.0.106", "modelName": "CV5-650", "serial": "53000106", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.40", "components": ["3.40", "1.12", "0.98", ""], "assetTag": "Baggage claim 3",
      "faults": { "tcp": [ { "fault": "malformed" } ] } },
    { "address": "127.0.0.107", "modelName": "STA-43", "serial": "58000107", "seriesByUdp": 140, "catalogSeries": 8,
      "revision": "1.00", "components": ["1.00", "", "", ""], "assetTag": "Meeting room 2.14" },
    { "address": "127.0.0.109", "modelName": "RXH-6000", "serial": "60000109", "seriesByUdp": 14, "catalogSeries": 10,
      "revision": "10.2", "components": ["10.2", "", "", ""], "assetTag": "Auditorium projector" },
    { "address": "127.0.0.110", "modelName": "CV4-551", "serial": "41000110", "seriesByUdp": 1, "catalogSeries": 1,
      "revision": "1.20", "components": ["1.20", "2.05", "3.01", "4.00"], "powerSave": 0, "versionCommands": "older",
      "assetTag": "Staff canteen menu" },
    { "address": "127.0.0.111", "modelName": "CV5-550UN", "serial": "56000111", "seriesByUdp": 6, "catalogSeries": 6,
      "revision": "6.00", "components": ["6.00", "1.00", "1.00", ""], "assetTag": "Security desk" },
    { "address": "127.0.0.9", "modelName": "CV5-650", "serial": "53000009", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.52", "components": ["3.52", "1.14", "1.01", ""], "assetTag": "Gate B2 arrivals" },
    { "address": "127.0.0.10", "modelName": "CV5-650", "serial": "53000010", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.40", "components": ["3.40", "1.12", "0.98", ""], "assetTag": "Gate B4 departures",
      "faults": { "keepOldVersion": true } }
  ]
}
JSON

python3 "$root/tests/support/catalogserver/catalog_server.py" --no-stdin-watch --workdir "$work/catalog" \
  --releases "$work/releases.json" > "$work/catalog.out" 2> "$work/catalog.err" &
pids+=($!)
# Updates and restarts at four times the real pace, so the run picture takes a minute.
"$build/bin/arbenix-display-sim" --fleet "$work/fleet.json" --time-scale 0.25 --ready-file "$work/sim.ready" \
  > "$work/sim.out" 2> "$work/sim.err" &
pids+=($!)
for _ in $(seq 300); do
  grep -q '^READY' "$work/catalog.out" 2>/dev/null && [ -s "$work/sim.ready" ] && break
  sleep 0.1
done
grep -q '^READY' "$work/catalog.out" || { cat "$work/catalog.err" >&2; echo "screenshot.sh: catalog server did not start" >&2; exit 1; }
[ -s "$work/sim.ready" ] || { cat "$work/sim.err" >&2; echo "screenshot.sh: simulator did not start" >&2; exit 1; }
https_port=$(sed -n 's/^READY //p' "$work/catalog.out" | python3 -c 'import json,sys; print(json.load(sys.stdin)["https_port"])')

# settings <home> <theme> <width> <height>: a fresh home with the window's settings.
settings() {
  local home=$1
  mkdir -p "$home/.config/Korvell" "$home/run"
  chmod 700 "$home/run"
  cat > "$home/.config/Korvell/Arbenix.conf" <<INI
[Settings]
IP%20Address%20Scan%20Text="127.0.0.101 - 112, 127.0.0.9, 127.0.0.10"
Main%20Dialog%20Width=$3
Main%20Dialog%20Height=$4
Show%20Asset%20Tag%20Column=true
Theme=$2
INI
}

# shoot <name> <theme: System, Light or Dark>
shoot() {
  local name=$1 theme=$2 home="$work/home-$1"
  settings "$home" "$theme" "$default_width" "$default_height"
  # Catalog at 0 s, search at 3 s, targeted search ends after 4 s, queries
  # need a moment more, and the splash screen has gone after 5 s.
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
      ARBENIX_CATALOG_HOST="127.0.0.1:$https_port" ARBENIX_EXTRA_CA_CERTS="$work/catalog/ca.pem" \
      NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1680x1050x24" bash -c '
      "$1" > "$3.log" 2>&1 &
      app=$!
      sleep 16
      # The largest mapped window titled Arbenix is the main window.
      geometry=$(xwininfo -root -tree | awk '"'"'/"Arbenix"/ {
          split($(NF-1), size, "[x+-]"); if (size[1] * size[2] > best) { best = size[1] * size[2];
          pos = $NF; sub(/^\+/, "", pos); sub(/\+/, " ", pos); split(pos, at, " ");
          g = size[1] "x" size[2] "+" at[1] "+" at[2] } } END { print g }'"'"')
      status=1
      if [ -n "$geometry" ]; then
        xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$2" && status=0
      fi
      kill "$app"; wait "$app" 2>/dev/null || true
      exit "$status"' \
    shoot "$build/bin/arbenix" "$out/main-$name.png" "$work/app-$name" || {
      echo "screenshot.sh: could not capture the main window (log: $work/app-$name.log)" >&2
      cat "$work/app-$name.log" >&2 || true
      return 1
    }
  echo "screenshot.sh: wrote $out/main-$name.png"
}

# shoot_run <theme>: one LAN update over the fleet, pictured when its summary is up.
# The displays keep what they were sent, so this comes after the other pictures.
shoot_run() {
  settings "$work/home-run" "$1" "$default_width" "$default_height"
  # The summary names the report's path: show it in an operator's home rather
  # than in this temporary folder, by covering /home in a mount namespace of
  # this run only (not when the build or the pictures live under /home).
  local home="$work/home-run" wrap=()
  case " $build/ $guide/ $root/" in
    *" /home/"*) ;;
    *) home=/home/operator; wrap=(unshare --mount --propagation private --) ;;
  esac
  "${wrap[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
      ARBENIX_CATALOG_HOST="127.0.0.1:$https_port" ARBENIX_EXTRA_CA_CERTS="$work/catalog/ca.pem" \
      NO_AT_BRIDGE=1 \
    bash -c '
      if [ "$HOME" = /home/operator ]; then
        mount -t tmpfs tmpfs /home && mkdir /home/operator && mount --bind "$1" /home/operator || exit 1
      fi
      exec xvfb-run -a -s "-screen 0 1680x1050x24" "$2" "$3" 300 "$4"' \
      shoot_run "$work/home-run" "$build/bin/arbenix-run-shot" "$guide/$guide_name" "$guide/$history_name" \
    > "$work/app-run.log" 2>&1 || {
      echo "screenshot.sh: could not picture the end of a LAN update run (log: $work/app-run.log)" >&2
      tail -n 40 "$work/app-run.log" >&2 || true
      return 1
    }
  grep '^arbenix-run-shot:' "$work/app-run.log" || true
  echo "screenshot.sh: wrote $guide/$guide_name and $guide/$history_name"
  # The moments, two by two: firmware going over, restart; re-read, summary.
  local base="$guide/${guide_name%.png}" m
  for m in 1-uploading 2-restart 3-reread; do
    [ -f "$base-$m.png" ] || { echo "screenshot.sh: the run's moment $m was not pictured" >&2; return 1; }
  done
  convert \( "$base-1-uploading.png" "$base-2-restart.png" +append \) \
          \( "$base-3-reread.png" "$guide/$guide_name" +append \) -append "$moments_image"
  rm -f "$base-1-uploading.png" "$base-2-restart.png" "$base-3-reread.png"
  echo "screenshot.sh: wrote $moments_image"
}

# ARBENIX_SCREENSHOT_RUN_ONLY=1: only the run's pictures for the guides.
if [ -z "${ARBENIX_SCREENSHOT_RUN_ONLY:-}" ]; then
  shoot light Light
  shoot dark Dark
fi
shoot_run "${ARBENIX_RUN_THEME:-Light}"
