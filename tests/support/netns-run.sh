#!/usr/bin/env bash
# Runs a test inside a private network namespace of its own, with only the
# loopback interface up. Every test gets the protocol's fixed ports (UDP 5320,
# TCP 7142, HTTP 80) to itself on 127.0.0.0/8, and nothing it sends can leave
# the namespace. Needs root (CI runs as root); skips with exit code 77 otherwise,
# and fails in CI (CI=true), where a skip would hide that the test stopped running.
set -u
missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL (CI=true): $*" >&2
    exit 1
  fi
  echo "SKIP: $*" >&2
  exit 77
}
[ "$(id -u)" -eq 0 ] || missing "this test needs root to create its own network namespace"
command -v unshare >/dev/null && command -v ip >/dev/null || missing "unshare or ip (iproute2) is missing"
exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' netns-run "$@"
