#!/usr/bin/env bash
# Runs the commands of the README's "Install" section as written, in a fresh
# copy of the source tree (the tracked files, nothing of any build), as a
# newcomer would: configure, build the targets the README names, install into
# a staging folder, make the Debian package. Lines that need root for the
# machine itself (sudo: a system-wide install, apt-get) are left out.
#
#   readme-commands.sh <source dir> <work dir>
#
# ccache, when present, is used through CMake's environment variables, so
# the commands stay exactly the README's.
set -uo pipefail

src=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v git >/dev/null || { echo "SKIP: git is missing" >&2; exit 77; }

rm -rf "$work"
mkdir -p "$work/clone"
# The tracked files as they stand, without any build folder.
git -C "$src" ls-files -z | (cd "$src" && tar --null -T - -cf -) | tar -xf - -C "$work/clone" \
  || fail "could not copy the source tree"

# The indented command lines of the section, in order.
mapfile -t commands < <(awk '
  /^## / { inside = ($0 == "## Install") ; next }
  inside && /^    [^ ]/ { sub(/^    /, ""); print }
' "$src/README.md")
[ "${#commands[@]}" -gt 0 ] || fail "the README has no commands under \"## Install\""

if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$work/clone"
fi
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

ran=0
cd "$work/clone" || fail "no clone"
for line in "${commands[@]}"; do
  case "$line" in
    *sudo\ *) echo "skipped (root, the machine itself): $line"; continue ;;
  esac
  echo "\$ $line"
  bash -euo pipefail -c "$line" > "$work/command.log" 2>&1 || {
    tail -n 30 "$work/command.log" >&2
    fail "README command failed: $line"
  }
  ran=$((ran + 1))
done

# What the README says these commands leave.
for f in stage/usr/bin/arbenix stage/usr/bin/arbenix-cli stage/usr/share/arbenix/ReadME.html \
         stage/usr/share/applications/arbenix.desktop; do
  [ -e "$f" ] || fail "after the README's commands $f is missing"
done
deb=$(grep -o 'build/arbenix_[^ ]*\.deb' "$src/README.md" | head -n 1)
[ -n "$deb" ] && { [ -f "$deb" ] || fail "the README promises $deb; it was not made"; }
stage/usr/bin/arbenix-cli --help > /dev/null || fail "the staged arbenix-cli does not run"
echo "ok: $ran README commands ran as written"
