#!/usr/bin/env bash
# Renders every icon of resources/resources on a light and on a dark background
# (the dark variant where there is one) at 16, 20 and 48 px, into
# docs/icons-contact-sheet.png, for a quick look at the whole set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/resources/resources"
out="$root/docs/icons-contact-sheet.png"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tiles=()
i=0
for svg in "$icons"/*.svg; do
  name="$(basename "$svg" .svg)"
  case "$name" in "app splash"|"app about") continue ;; esac
  dark="$icons/dark/$name.svg"
  [ -f "$dark" ] || dark="$svg"
  parts=()
  for theme in light dark; do
    if [ $theme = light ]; then src="$svg"; bg="#ffffff"; else src="$dark"; bg="#202124"; fi
    for size in 16 20 48; do
      rsvg-convert -w $size -h $size "$src" -o "$work/i.png"
      convert -size 56x56 "xc:$bg" "$work/i.png" -gravity center -composite "$work/$i-$theme-$size.png"
      parts+=("$work/$i-$theme-$size.png")
    done
  done
  convert "${parts[@]}" +append "$work/row.png"
  convert "$work/row.png" -background white -gravity northwest -splice 0x16 \
    -font DejaVu-Sans -pointsize 11 -fill black -annotate +4+1 "$name" "$work/tile-$i.png"
  tiles+=("$work/tile-$i.png")
  i=$((i + 1))
done
mkdir -p "$(dirname "$out")"
montage "${tiles[@]}" -tile 3x -geometry +6+6 -background "#d0d0d0" "$out"
echo "wrote $out ($i icons)"
