#!/usr/bin/env bash
# Checks the installation and the Debian package of Arbenix.
#
#   install-check.sh layout       <build> <source> <work>   cmake --install into a staging folder:
#                                                           files in place, desktop entry and
#                                                           AppStream metadata valid, icon sizes
#   install-check.sh starts       <build> <source> <work>   the staged executable comes up offscreen
#                                                           and closes cleanly on SIGTERM
#                                                           (run it in a network namespace)
#   install-check.sh deb-build    <build> <source> <work>   cpack makes the .deb in <work>
#   install-check.sh deb-contents <build> <source> <work>   the .deb's files and declared Depends
#   install-check.sh deb-install  <build> <source> <work>   root: apt-get installs the .deb, the
#                                                           program starts, purging leaves nothing
#                                                           (run it in a network namespace)
# Exits with 77 (skipped) and a message where a tool or root is missing.
set -uo pipefail

mode=$1 build=$2 src=$3 work=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
# In CI (CI=true) a missing capability fails the test instead: a runner that
# silently stopped running it would go unnoticed.
missing() { if [ "${CI:-}" = true ]; then echo "FAIL (CI=true): $*" >&2; exit 1; fi; skip "$@"; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (scripts/bootstrap.sh installs it)"; }

# Paths every installation holds, relative to the prefix.
installed_files=(
  bin/arbenix
  share/arbenix/ReadME.html
  share/arbenix/ReadME_JA.html
  share/arbenix/translations/TelvaneArbenix_ja.qm
  share/applications/arbenix.desktop
  share/metainfo/example.korvell.Arbenix.metainfo.xml
  share/icons/hicolor/scalable/apps/arbenix.svg
  bin/arbenix-cli
  share/man/man1/arbenix.1
  share/man/man1/arbenix-cli.1
  share/doc/arbenix/README.md
  share/doc/arbenix/examples/update.conf
  lib/systemd/system/arbenix-update.service
  lib/systemd/system/arbenix-update.timer
  lib/arbenix/arbenix-scheduled-update
)
icon_sizes=(16 22 24 32 48 64 128 256)
for s in "${icon_sizes[@]}"; do installed_files+=("share/icons/hicolor/${s}x${s}/apps/arbenix.png"); done

stage_install() {
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$work/stage/usr" > "$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
}

# Starts an installed executable offscreen with its own settings; checks that
# it comes up, stays up, and closes cleanly (writing its settings) on SIGTERM.
start_and_stop() {
  local exe=$1 log=$2
  case "${HOME:-}" in *test-home*) ;; *) fail "needs the isolated HOME of the test (ctest)";; esac
  rm -rf "$HOME/.config" "$HOME/.local" "$HOME/.cache"
  mkdir -p "$HOME/run" && chmod 700 "$HOME/run"
  # Nothing listens on that port in this namespace: the catalog load fails at once.
  QT_QPA_PLATFORM=offscreen ARBENIX_CATALOG_HOST=127.0.0.1:9 "$exe" > "$log" 2>&1 < /dev/null &
  local pid=$! up=0
  for _ in $(seq 1 300); do
    grep -q "Local cache folder:" "$log" && { up=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$up" = 1 ] || { kill -KILL "$pid" 2>/dev/null; cat "$log" >&2; fail "$exe did not come up"; }
  sleep 1
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$exe ended by itself"; }
  kill -TERM "$pid"
  local ended=0
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || { ended=1; break; }; sleep 0.1; done
  [ "$ended" = 1 ] || { kill -KILL "$pid"; cat "$log" >&2; fail "$exe did not close within 30 s of SIGTERM"; }
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || { cat "$log" >&2; fail "$exe exited with $rc after SIGTERM"; }
  [ -s "$HOME/.config/Korvell/Arbenix.conf" ] || fail "$exe did not write its settings when it closed"
}

deb_file() {
  local deb
  deb=$(cat "$work/deb-path" 2>/dev/null) && [ -f "$deb" ] || fail "no .deb in $work (package_deb_build makes it)"
  echo "$deb"
}

case "$mode" in
layout)
  need desktop-file-validate
  need appstreamcli
  stage_install
  prefix="$work/stage/usr"
  for f in "${installed_files[@]}"; do [ -f "$prefix/$f" ] || fail "$f is not installed"; done
  extra=$(find "$prefix/bin" -mindepth 1 ! -name arbenix ! -name arbenix-cli)
  [ -z "$extra" ] || fail "unexpected files in bin/: $extra"
  for exe in arbenix arbenix-cli; do
    [ -x "$prefix/bin/$exe" ] || fail "bin/$exe is not executable"
    missing=$(ldd "$prefix/bin/$exe" | grep "not found") && fail "libraries not found for $exe: $missing"
  done
  # The command line runs without a display server and links no widgets.
  ldd "$prefix/bin/arbenix-cli" | grep -q -E 'libQt6(Widgets|Gui)' && fail "arbenix-cli links Qt Widgets or Gui"
  env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/arbenix-cli" --help > /dev/null || fail "arbenix-cli --help fails"

  desktop-file-validate "$prefix/share/applications/arbenix.desktop" || fail "desktop-file-validate rejects arbenix.desktop"
  appstreamcli validate --no-net "$prefix/share/metainfo/example.korvell.Arbenix.metainfo.xml" \
    || fail "appstreamcli rejects the AppStream metadata"
  # The pieces refer to each other by name.
  grep -qx 'Exec=arbenix' "$prefix/share/applications/arbenix.desktop" || fail "the desktop entry does not run arbenix"
  grep -qx 'Icon=arbenix' "$prefix/share/applications/arbenix.desktop" || fail "the desktop entry does not use the arbenix icon"
  grep -q '<launchable type="desktop-id">arbenix.desktop</launchable>' "$prefix/share/metainfo/example.korvell.Arbenix.metainfo.xml" \
    || fail "the AppStream metadata does not launch arbenix.desktop"
  # Each icon has the size of its folder.
  python3 - "$prefix/share/icons/hicolor" "${icon_sizes[@]}" <<'PY' || fail "icon sizes"
import struct, sys
root, sizes = sys.argv[1], sys.argv[2:]
for s in sizes:
    path = f"{root}/{s}x{s}/apps/arbenix.png"
    head = open(path, "rb").read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path} is not a PNG")
    w, h = struct.unpack(">II", head[16:24])
    if (w, h) != (int(s), int(s)):
        sys.exit(f"{path} is {w}x{h}")
PY
  # The unattended run: the service runs the installed script, which keeps to
  # its maintenance window and runs "arbenix-cli update --yes" with the
  # configuration's values, a report folder per run and the log file.
  grep -qx 'ExecStart=/usr/lib/arbenix/arbenix-scheduled-update /etc/arbenix/update.conf' \
    "$prefix/lib/systemd/system/arbenix-update.service" || fail "the service does not run the installed script"
  grep -q '^OnCalendar=' "$prefix/lib/systemd/system/arbenix-update.timer" || fail "the timer has no OnCalendar"
  sched="$work/scheduled"; mkdir -p "$sched"
  printf '#!/bin/sh\necho "$@" > %s/args\nexit 0\n' "$sched" > "$sched/fake-cli"; chmod +x "$sched/fake-cli"
  sed -e "s|^TARGETS=.*|TARGETS=\"10.0.0.1 - 9\"|" -e "s|^MODELS=.*|MODELS=\"CV5-650 QHD-860\"|" \
      -e "s|^FIRST_STAGE=.*|FIRST_STAGE=2|" -e "s|^DATA_DIR=.*|DATA_DIR=$sched/data|" \
      -e "s|^REPORTS_DIR=.*|REPORTS_DIR=$sched/reports|" -e "s|^LOG_FILE=.*|LOG_FILE=$sched/log/update.log|" \
      "$prefix/share/doc/arbenix/examples/update.conf" > "$sched/update.conf"
  ARBENIX_CLI="$sched/fake-cli" ARBENIX_NOW=12:00 "$prefix/lib/arbenix/arbenix-scheduled-update" "$sched/update.conf" \
    > /dev/null || fail "the scheduled update fails outside its window"
  [ ! -e "$sched/args" ] || fail "the scheduled update ran arbenix-cli outside its window"
  ARBENIX_CLI="$sched/fake-cli" ARBENIX_NOW=02:30 "$prefix/lib/arbenix/arbenix-scheduled-update" "$sched/update.conf" \
    > /dev/null || fail "the scheduled update fails inside its window"
  expected="update --targets 10.0.0.1 - 9 --model CV5-650 --model QHD-860 --first-stage 2 --limit 5 --data-dir $sched/data"
  grep -q -F -- "$expected --report $sched/reports/" "$sched/args" || fail "arbenix-cli ran with: $(cat "$sched/args")"
  grep -q -- '--format json --yes' "$sched/args" || fail "the scheduled update does not confirm with --yes"
  [ "$(find "$sched/reports" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 1 ] || fail "no report folder for the run"
  grep -q "ended with status 0" "$sched/log/update.log" || fail "the log file does not record the run"

  # The README pages are the ones of the source tree.
  cmp -s "$src/resources/readme/ReadME.html" "$prefix/share/arbenix/ReadME.html" || fail "share/arbenix/ReadME.html differs from the source"
  # Every picture a page shows is installed where the page looks for it.
  for page in ReadME.html ReadME_JA.html; do
    for image in $(grep -o '<img src="[^"]*"' "$prefix/share/arbenix/$page" | sed 's/^<img src="//; s/"$//'); do
      case "$image" in /*|*:*|*..*) fail "$page shows $image, which is not a picture beside it" ;; esac
      [ -f "$prefix/share/arbenix/$image" ] || fail "$page shows $image, which is not installed"
    done
  done
  echo "ok: staged installation in $prefix" >&2
  ;;

starts)
  stage_install
  start_and_stop "$work/stage/usr/bin/arbenix" "$work/app.log"
  echo "ok: the installed executable came up and closed cleanly" >&2
  ;;

deb-build)
  need cpack
  need dpkg-shlibdeps
  rm -rf "$work"; mkdir -p "$work"
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work") > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb=$(find "$work" -maxdepth 1 -name 'arbenix_*.deb' | head -1)
  [ -n "$deb" ] || { cat "$work/cpack.log" >&2; fail "cpack made no arbenix_*.deb"; }
  echo "$deb" > "$work/deb-path"
  echo "ok: $deb" >&2
  ;;

deb-contents)
  need dpkg-deb
  deb=$(deb_file)
  dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' > "$work/contents"
  for f in "${installed_files[@]}"; do grep -qx "usr/$f" "$work/contents" || fail "the package lacks /usr/$f"; done
  outside=$(grep -v -E '^(|usr/|usr/(bin|share)/.*|usr/lib/|usr/lib/(arbenix|systemd)/.*)$' "$work/contents")
  [ -z "$outside" ] || fail "the package installs outside /usr/bin, /usr/share, /usr/lib/arbenix and /usr/lib/systemd: $outside"
  [ "$(dpkg-deb -f "$deb" Package)" = arbenix ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
  version=$(sed -n 's/^project(Arbenix VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), expected $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends" >&2
  for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libquazip1-qt6-1 libqt6svg6; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$p\( \|$\)" || fail "Depends does not declare $p"
  done
  # Stripped, and no trace of the build machine's folders.
  rm -rf "$work/unpacked"; dpkg-deb -x "$deb" "$work/unpacked"
  if grep -q -F "$build" "$work/unpacked/usr/bin/arbenix"; then fail "the packaged executable names the build folder"; fi
  readelf -S "$work/unpacked/usr/bin/arbenix" | grep -q '\.debug_info' && fail "the packaged executable is not stripped"
  echo "ok: contents and Depends of $deb" >&2
  ;;

deb-install)
  [ "$(id -u)" -eq 0 ] || missing "installing a package needs root"
  command -v apt-get >/dev/null || missing "not a Debian system (apt-get is missing)"
  deb=$(deb_file)
  if dpkg-query -W -f='${Status}' arbenix 2>/dev/null | grep -q "ok installed"; then
    skip "an arbenix package is installed on this machine; not touching it"
  fi
  [ ! -e /usr/bin/arbenix ] || skip "/usr/bin/arbenix exists and belongs to something else"
  dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\.||; s|/$||' | grep -v '^$' > "$work/paths"
  # Folders the package would add (those already there stay after removal).
  : > "$work/new-folders"
  dpkg-deb -c "$deb" | awk '$1 ~ /^d/ {print $NF}' | sed 's|^\.||; s|/$||' | grep -v '^$' \
    | while read -r d; do [ -e "$d" ] || echo "$d" >> "$work/new-folders"; done
  purge() {
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=120 arbenix > "$work/purge.log" 2>&1
  }
  trap 'dpkg-query -W arbenix >/dev/null 2>&1 && purge' EXIT
  # Every dependency is on this machine already (bootstrap): nothing is fetched.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" \
    > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get could not install $deb"; }
  [ "$(command -v arbenix)" = /usr/bin/arbenix ] || fail "arbenix is not on the PATH after installing"
  [ -f /usr/share/arbenix/ReadME.html ] || fail "/usr/share/arbenix/ReadME.html is missing"
  start_and_stop /usr/bin/arbenix "$work/app.log"
  purge || { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
  trap - EXIT
  dpkg-query -W -f='${Status}' arbenix 2>/dev/null | grep -q "ok installed" && fail "still installed after purge"
  left=""
  while read -r p; do
    [ -d "$p" ] && continue
    [ -e "$p" ] && left="$left $p"
  done < "$work/paths"
  while read -r d; do [ -e "$d" ] && left="$left $d/"; done < "$work/new-folders"
  [ -z "$left" ] || fail "left behind after purge:$left"
  echo "ok: installed with apt-get, started, purged without a trace" >&2
  ;;

*) fail "unknown mode $mode" ;;
esac
