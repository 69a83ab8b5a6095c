#!/usr/bin/env bash
# The main window as an operator on a Japanese system sees it: the same
# simulated fleet and catalog as scripts/screenshot.sh, with a Japanese
# locale. Writes docs/screenshots/main-ja.png and the Japanese guide's
# pictures of a finished run and of the History view after it,
# resources/readme/images/run-summary-ja.png and history-ja.png.
#
#   sudo scripts/screenshot-ja.sh          (ARBENIX_BUILD_DIR=build by default)
#
# Needs root (private network namespace), and the Japanese fonts of
# fonts-noto-cjk (scripts/bootstrap.sh) so that no glyph is drawn as a box.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${ARBENIX_SCREENSHOT_DIR:-docs/screenshots}
fc-list :lang=ja | grep -q . || { echo "screenshot-ja.sh: no Japanese font installed (fonts-noto-cjk)" >&2; exit 1; }
work=$(mktemp -d /tmp/arbenix-screenshot-ja.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The application reads the language of its messages from the locale
# variables: LC_ALL, then LC_MESSAGES, then LANG.
env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8 ARBENIX_SCREENSHOT_DIR="$work" \
  ARBENIX_GUIDE_IMAGE_NAME=run-summary-ja.png ARBENIX_GUIDE_HISTORY_NAME=history-ja.png \
  ARBENIX_MOMENTS_IMAGE="$PWD/resources/readme/images/run-moments-ja.png" scripts/screenshot.sh
if [ -z "${ARBENIX_SCREENSHOT_RUN_ONLY:-}" ]; then
  mkdir -p "$out"
  cp "$work/main-light.png" "$out/main-ja.png"
  echo "screenshot-ja.sh: wrote $out/main-ja.png"
fi
