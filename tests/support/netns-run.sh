#!/usr/bin/env bash
# Runs a test inside a private network namespace of its own, with only the
# loopback interface up. Every test gets the protocol's fixed ports (UDP 5320,
# TCP 7142, HTTP 80) to itself on 127.0.0.0/8, and nothing it sends can leave
# the namespace. Needs root (CI runs as root); skips with exit code 77 otherwise.
set -u
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: this test needs root to create its own network namespace" >&2
  exit 77
fi
if ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
  echo "SKIP: unshare or ip (iproute2) is missing" >&2
  exit 77
fi
exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' netns-run "$@"
