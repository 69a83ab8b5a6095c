#!/usr/bin/env bash
# Screenshots of the application's dialogs for the user guides: each dialog
# as the layout test opens it (tests/layout), offscreen, in the Light and
# Dark themes, in Japanese, and at 150 % scale. Writes
# docs/screenshots/dialogs/<variant>-<dialog>.png.
#
#   scripts/screenshot-dialogs.sh         (ARBENIX_BUILD_DIR=build by default)
#
# Opens no network connection. Needs the Japanese fonts of fonts-noto-cjk
# (scripts/bootstrap.sh) so that no glyph is drawn as a box.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ARBENIX_BUILD_DIR:-build}
out=${ARBENIX_SCREENSHOT_DIR:-docs/screenshots}/dialogs
fc-list :lang=ja | grep -q . || { echo "screenshot-dialogs.sh: no Japanese font installed (fonts-noto-cjk)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tst_dialoglayouts
test_binary=$(find "$build" -type f -name tst_dialoglayouts -perm -u+x | head -n 1)
[ -n "$test_binary" ] || { echo "screenshot-dialogs.sh: tst_dialoglayouts was not built" >&2; exit 1; }

work=$(mktemp -d /tmp/arbenix-dialogs.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# shot <variant> <language> <theme> <scale>
shot() {
  local variant=$1 home="$work/home-$1"
  mkdir -p "$home/run" "$work/$variant"
  chmod 700 "$home/run"
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
      ARBENIX_LAYOUT_LANGUAGE="$2" ARBENIX_LAYOUT_THEME="$3" QT_SCALE_FACTOR="$4" \
      ARBENIX_DIALOG_SHOTS_DIR="$work/$variant" \
    "$test_binary" fitsItsContent > "$work/$variant.log" 2>&1 || {
      cat "$work/$variant.log" >&2
      echo "screenshot-dialogs.sh: the $variant dialogs do not fit their content (see above)" >&2
      return 1
    }
  for png in "$work/$variant"/*.png; do
    cp "$png" "$out/$variant-$(basename "$png")"
  done
  echo "screenshot-dialogs.sh: wrote $out/$variant-*.png"
}

shot light en Light 1
shot dark en Dark 1
shot ja ja Light 1
shot ja-150 ja Dark 1.5
