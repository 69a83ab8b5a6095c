#!/usr/bin/env bash
# Builds everything and runs the whole test suite (bootstrapping if needed),
# then the checked build: the same suite built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, plus a short smoke run of
# every libFuzzer target (ctest label "fuzz"; longer runs: scripts/fuzz.sh).
#
#   scripts/test.sh [ctest options]      both builds
#   ARBENIX_CHECKED_BUILD=0 scripts/test.sh   the normal build only
#
# The run ends with one line per skipped test (and per skipped QtTest
# function), whether it passed or not. With CI=true a test that lacks root
# or network namespaces fails instead of skipping.
# scripts/test-under-load.sh runs this (or chosen tests, repeatedly) with the
# processors oversubscribed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
jobs=$(nproc)
# Rebuilds of an unchanged file come from ccache when it is there.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

junits=()
list_skips() { [ ${#junits[@]} -eq 0 ] || scripts/list-skips.py "${junits[@]}"; }
trap list_skips EXIT

build=${ARBENIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"
junits+=("normal=$PWD/$build/ctest-results.xml")
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 600 --output-junit "$PWD/ctest-results.xml" "$@")

if [ "${ARBENIX_CHECKED_BUILD:-1}" != 0 ]; then
  checked=${ARBENIX_CHECKED_BUILD_DIR:-build-checked}
  echo "== checked build (clang, address and undefined-behaviour sanitizers, fuzz smoke runs): $checked"
  CC=clang CXX=clang++ cmake -S . -B "$checked" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DARBENIX_SANITIZE=ON -DARBENIX_FUZZ=ON "${launcher[@]}" >/dev/null
  cmake --build "$checked" --parallel "$jobs"
  # Qt keeps process-lifetime allocations that the leak checker would report
  # at every exit; leaks are not what this run looks for.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The packaging, demo and multi-site runs exercise scripts and Debian tools
  # rather than the product's memory handling: those run in the normal build
  # only. The faulty-fleet lab runs here with a sixth of its generated displays.
  junits+=("checked=$PWD/$checked/ctest-results.xml")
  (cd "$checked" && ctest --output-on-failure --parallel "$jobs" --timeout 900 --output-junit "$PWD/ctest-results.xml" \
     -E '^(tst_sites_lab|tst_sites_lab_failing|readme_install_commands|demo_ends_cleanly|package_deb_.*|install_.*)$' "$@")
fi
