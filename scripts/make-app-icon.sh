#!/usr/bin/env bash
# Rebuilds the application icon files from resources/images/ArbenixWindow.svg:
# ArbenixWindow.ico (16 to 256 px, for the window and Windows) and
# ArbenixWindow.png (256 px), and the installed Linux desktop icons in
# hicolor/<size>x<size>/apps/arbenix.png. Run after changing the SVG.
set -euo pipefail
images="$(cd "$(dirname "$0")/.." && pwd)/resources/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sizes=(16 20 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" "$images/ArbenixWindow.svg" -o "$work/$s.png"
done
files=(); for s in "${sizes[@]}"; do files+=("$work/$s.png"); done
convert "${files[@]}" "$images/ArbenixWindow.ico"
cp "$work/256.png" "$images/ArbenixWindow.png"
for s in 16 22 24 32 48 64 128 256; do
  mkdir -p "$images/hicolor/${s}x${s}/apps"
  rsvg-convert -w "$s" -h "$s" "$images/ArbenixWindow.svg" -o "$images/hicolor/${s}x${s}/apps/arbenix.png"
done
echo "wrote $images/ArbenixWindow.ico, ArbenixWindow.png and hicolor/*/apps/arbenix.png"
