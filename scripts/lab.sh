#!/usr/bin/env bash
# Network lab for Arbenix: two network namespaces joined by one veth link on
# a private test subnet, one for the application and one for the simulated
# displays (each display with its own address), so that a directed broadcast
# from the application reaches the simulated displays and nothing else. The
# namespaces have no route anywhere but the lab subnet and no link to the
# host's networks.
#
#   scripts/lab.sh run [options] -- <command> [args...]
#       Builds a lab, starts arbenix-display-sim in the displays' namespace,
#       runs <command> in the application's namespace, tears everything down
#       (also after a failure, Ctrl-C or a kill) and exits with the command's
#       status. The command sees:
#         ARBENIX_LAB_BROADCAST   directed broadcast address (10.213.3.255)
#         ARBENIX_LAB_SUBNET      10.213.0.0/22
#         ARBENIX_LAB_APP_ADDRESS 10.213.0.1
#         ARBENIX_LAB_DISPLAYS    number of simulated displays
#         ARBENIX_LAB_CONTROL     URL of the simulator's control endpoint
#         ARBENIX_LAB_LOG         JSON-lines log of every request the displays received
#       Options:
#         --displays N      generate N displays of series 3 from 10.213.0.10 (default 20, at most 1000)
#         --fleet FILE      use this fleet file instead (addresses inside 10.213.0.0/22)
#         --sim PATH        simulator executable (default: build*/bin/arbenix-display-sim)
#         --jitter MS       the generated displays spread their discovery answers over up to MS ms
#         --time-scale X    passed to the simulator
#         --keep DIR        copy the request log and the fleet file here afterwards
#         --sim-nice N      run the simulator at nice N (0 to 19; default 0). For
#                           benchmarks on few cores: real displays are separate
#                           machines, here they share the processors with the
#                           application, and a thousand of them answering at
#                           once keep its GUI thread waiting for a processor.
#         --generate-share F  with --fleet: keep this share (0 to 1) of each of the
#                           fleet's generated groups (at least one display each);
#                           the fleet's own displays all stay
#         --subnets N       split the lab into N /24 subnets (2 to 4): 10.213.0.0/24 …;
#                           the application has an address in each of the first
#                           N-1 (found by their broadcasts) and only a route to the
#                           last one (reached by a targeted search). The command
#                           also sees ARBENIX_LAB_BROADCASTS (one per subnet with
#                           an application address) and ARBENIX_LAB_ROUTED_SUBNET.
#   scripts/lab.sh cleanup
#       Removes labs left behind by runs that no longer exist.
#   scripts/lab.sh list
#       Shows the labs that exist.
#
# Needs root (network namespaces) and iproute2. Exits with 77 (the test
# suite's "skipped") when either is missing.
set -euo pipefail

readonly PREFIX=arbenix-lab
readonly SUBNET=10.213.0.0/22
readonly PREFIX_LEN=22
readonly APP_ADDRESS=10.213.0.1
readonly CONTROL_ADDRESS=10.213.0.2
readonly CONTROL_PORT=8088
readonly BROADCAST=10.213.3.255
readonly FIRST_DISPLAY=10.213.0.10

die() { echo "lab.sh: $*" >&2; exit 1; }
skip() { echo "lab.sh: SKIP: $*" >&2; exit 77; }
# In CI (CI=true) a missing capability fails the test instead: a runner that
# silently stopped running it would go unnoticed.
missing() { if [ "${CI:-}" = true ]; then echo "lab.sh: FAIL (CI=true): $*" >&2; exit 1; fi; skip "$@"; }

need_root() {
  [ "$(id -u)" -eq 0 ] || missing "needs root to create network namespaces (run with sudo)"
  command -v ip >/dev/null || missing "iproute2 (ip) is missing"
  ip netns list >/dev/null 2>&1 || missing "this system does not allow network namespaces"
}

# Labs are named <prefix>-<pid>-app / -dsp after the run that made them.
cleanup_stale() {
  local ns pid
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${PREFIX}-[0-9]+-(app|dsp)$" || true); do
    pid=${ns#"${PREFIX}-"}; pid=${pid%-*}
    # Stale when its run is gone (or the number now belongs to another program).
    if ! kill -0 "$pid" 2>/dev/null || ! tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q 'lab\.sh'; then
      # Whatever still runs in a stale namespace belongs to that dead run.
      for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
      ip netns delete "$ns" 2>/dev/null && echo "lab.sh: removed stale namespace $ns" >&2 || true
    fi
  done
  # And the work folders of runs that are gone.
  local dir
  for dir in /tmp/"${PREFIX}"-[0-9]*.*; do
    [ -d "$dir" ] || continue
    pid=${dir#/tmp/"${PREFIX}"-}; pid=${pid%%.*}
    [[ "$pid" =~ ^[0-9]+$ ]] || continue
    if ! kill -0 "$pid" 2>/dev/null || ! tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q 'lab\.sh'; then
      rm -rf "$dir" && echo "lab.sh: removed stale folder $dir" >&2
    fi
  done
  return 0
}

# nth host address from FIRST_DISPLAY, skipping .0 and .255 of every /24.
display_addresses() {
  local count=$1 n=0 a b c d
  IFS=. read -r a b c d <<<"$FIRST_DISPLAY"
  while [ "$n" -lt "$count" ]; do
    if [ "$d" -ne 0 ] && [ "$d" -ne 255 ]; then echo "$a.$b.$c.$d"; n=$((n + 1)); fi
    d=$((d + 1)); if [ "$d" -gt 255 ]; then d=0; c=$((c + 1)); fi
  done
}

find_sim() {
  local here root candidate
  here=$(cd "$(dirname "$0")" && pwd); root=$(dirname "$here")
  for candidate in "$root"/build*/bin/arbenix-display-sim; do
    [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
  command -v arbenix-display-sim || true
}

cmd_run() {
  local displays=20 fleet="" sim="" scale="" keep="" subnets=1 jitter=0 sim_nice=0 share=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --displays) displays=$2; shift 2 ;;
      --fleet) fleet=$2; shift 2 ;;
      --sim) sim=$2; shift 2 ;;
      --time-scale) scale=$2; shift 2 ;;
      --jitter) jitter=$2; shift 2 ;;
      --keep) keep=$2; shift 2 ;;
      --sim-nice) sim_nice=$2; shift 2 ;;
      --subnets) subnets=$2; shift 2 ;;
      --generate-share) share=$2; shift 2 ;;
      --) shift; break ;;
      *) die "unknown option $1 (see the header of $0)" ;;
    esac
  done
  [[ "$jitter" =~ ^[0-9]+$ ]] && [ "$jitter" -le 3000 ] || die "--jitter must be 0 to 3000"
  [ $# -gt 0 ] || die "nothing to run: scripts/lab.sh run [options] -- <command>"
  [[ "$displays" =~ ^[0-9]+$ ]] && [ "$displays" -ge 1 ] && [ "$displays" -le 1000 ] || die "--displays must be 1 to 1000"
  [[ "$subnets" =~ ^[1-4]$ ]] || die "--subnets must be 1 to 4"
  [[ "$sim_nice" =~ ^[0-9]+$ ]] && [ "$sim_nice" -le 19 ] || die "--sim-nice must be 0 to 19"
  [ "$subnets" -eq 1 ] || [ -n "$fleet" ] || die "--subnets needs a --fleet with addresses in those subnets"
  need_root
  [ -n "$sim" ] || sim=$(find_sim)
  [ -n "$sim" ] && [ -x "$sim" ] || die "arbenix-display-sim not found; build it or pass --sim"
  cleanup_stale

  # The traps come first, so that a signal at any point of the set-up still
  # removes whatever exists of the lab.
  APP_NS="${PREFIX}-$$-app"; DSP_NS="${PREFIX}-$$-dsp"
  WORK=""
  SIM_PID=""
  CMD_PID=""
  trap lab_teardown EXIT
  # A signal shuts the others out at once: the same one often arrives twice
  # (from the terminal or group and again from the caller passing it on), and a
  # second one must not cut the teardown short.
  trap 'trap "" INT TERM HUP; exit 130' INT
  trap 'trap "" INT TERM HUP; exit 143' TERM
  trap 'trap "" INT TERM HUP; exit 129' HUP
  WORK=$(mktemp -d "/tmp/${PREFIX}-$$.XXXXXX")

  ip netns add "$APP_NS"
  ip netns add "$DSP_NS"
  # The veth pair is made inside the namespaces: it never exists on the host.
  ip -n "$APP_NS" link add "lab$$a" type veth peer name "lab$$d" netns "$DSP_NS"
  ip -n "$APP_NS" link set lo up
  ip -n "$DSP_NS" link set lo up
  # One /22, or N /24s: the application on all but the last, which it reaches
  # through a route over the same link only (no broadcast of it is heard).
  local broadcasts=("$BROADCAST") routed="" k
  if [ "$subnets" -eq 1 ]; then
    ip -n "$APP_NS" addr add "$APP_ADDRESS/$PREFIX_LEN" broadcast "$BROADCAST" dev "lab$$a"
  else
    broadcasts=()
    for ((k = 0; k < subnets - 1; k++)); do
      ip -n "$APP_NS" addr add "10.213.$k.1/24" broadcast "10.213.$k.255" dev "lab$$a"
      broadcasts+=("10.213.$k.255")
    done
    routed="10.213.$((subnets - 1)).0/24"
  fi
  {
    if [ "$subnets" -eq 1 ]; then
      echo "addr add $CONTROL_ADDRESS/$PREFIX_LEN broadcast $BROADCAST dev lab$$d"
    else
      echo "addr add $CONTROL_ADDRESS/24 broadcast 10.213.0.255 dev lab$$d"
    fi
    if [ -z "$fleet" ]; then
      display_addresses "$displays" | while read -r a; do echo "addr add $a/$PREFIX_LEN broadcast $BROADCAST dev lab$$d"; done
    fi
  } > "$WORK/addresses.batch"

  if [ -z "$fleet" ]; then
    fleet="$WORK/fleet.json"
    cat > "$fleet" <<JSON
{
  "broadcastAddresses": ["$BROADCAST"],
  "answerJitterMs": $jitter,
  "generate": { "firstAddress": "$FIRST_DISPLAY", "count": $displays,
    "template": { "modelName": "CV5-650", "seriesByUdp": 3, "catalogSeries": 3, "revision": "3.40",
                  "components": ["3.40", "1.12", "0.98", ""] } }
}
JSON
  else
    if [ -n "$share" ]; then
      python3 - "$fleet" "$share" "$WORK/fleet-share.json" <<'PY' || die "cannot scale the generated displays of $fleet"
import json, math, sys
fleet = json.load(open(sys.argv[1]))
share = float(sys.argv[2])
assert 0 < share <= 1
gens = fleet.get("generate", [])
for g in gens if isinstance(gens, list) else [gens]:
    g["count"] = max(1, math.ceil(int(g["count"]) * share))
json.dump(fleet, open(sys.argv[3], "w"), indent=1)
PY
      fleet="$WORK/fleet-share.json"
    fi
    # Every address of the given fleet goes on the displays' side of the link.
    python3 - "$fleet" "lab$$d" "$subnets" >> "$WORK/addresses.batch" <<'PY' || die "cannot read the addresses of $fleet"
import ipaddress, json, sys
fleet = json.load(open(sys.argv[1]))
subnets = int(sys.argv[3])
net = ipaddress.ip_network("10.213.0.0/22")
if subnets > 1:
    net = ipaddress.ip_network(f"10.213.0.0/{24 - (subnets - 1).bit_length()}")
seen = []
for d in fleet.get("displays", []):
    seen += [d.get("address"), d.get("address2")]
gens = fleet.get("generate", [])
for g in gens if isinstance(gens, list) else [gens]:
    a, made = int(ipaddress.ip_address(g["firstAddress"])), 0
    while made < int(g["count"]):   # the simulator skips .0 and .255 the same way
        if a & 0xFF not in (0, 255):
            seen.append(str(ipaddress.ip_address(a)))
            made += 1
        a += 1
    seen.append(g.get("template", {}).get("address2"))
done = set()
for a in seen:
    if a and a not in done:
        ip = ipaddress.ip_address(a)
        if ip not in net or (subnets > 1 and int(ip) >> 8 & 0xFF >= subnets):
            sys.exit(f"{a} is outside the lab's {subnets} subnet(s)")
        done.add(a)
        if subnets == 1:
            print(f"addr add {a}/22 broadcast 10.213.3.255 dev {sys.argv[2]}")
        else:
            print(f"addr add {a}/24 broadcast 10.213.{int(ip) >> 8 & 0xFF}.255 dev {sys.argv[2]}")
print(f"# displays {sum(1 for _ in fleet.get('displays', [])) + sum(int(g['count']) for g in (gens if isinstance(gens, list) else [gens]))}")
PY
    displays=$(sed -n 's/^# displays //p' "$WORK/addresses.batch")
  fi
  ip -n "$DSP_NS" -batch "$WORK/addresses.batch"
  ip -n "$APP_NS" link set "lab$$a" up
  ip -n "$DSP_NS" link set "lab$$d" up
  [ -z "$routed" ] || ip -n "$APP_NS" route add "$routed" dev "lab$$a"

  local args=(--lab --fleet "$fleet" --log "$WORK/requests.jsonl"
              --control "$CONTROL_ADDRESS:$CONTROL_PORT" --ready-file "$WORK/ready")
  for k in "${broadcasts[@]}"; do args+=(--broadcast "$k"); done
  [ -n "$scale" ] && args+=(--time-scale "$scale")
  ip netns exec "$DSP_NS" nice -n "$sim_nice" "$sim" "${args[@]}" > "$WORK/sim.out" 2> "$WORK/sim.err" &
  SIM_PID=$!
  local waited=0
  until [ -s "$WORK/ready" ]; do
    kill -0 "$SIM_PID" 2>/dev/null || { cat "$WORK/sim.err" >&2; die "the simulator did not start"; }
    sleep 0.1; waited=$((waited + 1))
    [ "$waited" -lt 300 ] || die "the simulator was not ready within 30 s"
  done
  echo "lab.sh: $displays display(s) in $DSP_NS, application namespace $APP_NS, broadcast ${broadcasts[*]}${routed:+, routed $routed}" >&2

  # In the background so that a signal to this script is handled at once
  # (bash runs traps only between foreground commands).
  local rc=0
  ip netns exec "$APP_NS" env ARBENIX_LAB_BROADCAST="${broadcasts[0]}" ARBENIX_LAB_SUBNET="$SUBNET" \
    ARBENIX_LAB_BROADCASTS="${broadcasts[*]}" ARBENIX_LAB_ROUTED_SUBNET="$routed" \
    ARBENIX_LAB_APP_ADDRESS="$APP_ADDRESS" ARBENIX_LAB_DISPLAYS="$displays" \
    ARBENIX_LAB_CONTROL="$(cat "$WORK/ready")" ARBENIX_LAB_LOG="$WORK/requests.jsonl" "$@" <&0 &
  CMD_PID=$!
  wait "$CMD_PID" || rc=$?
  CMD_PID=""
  if [ -n "$keep" ]; then
    mkdir -p "$keep" && cp "$WORK/requests.jsonl" "$fleet" "$WORK/sim.err" "$keep/" 2>/dev/null || true
  fi
  exit "$rc"
}

lab_teardown() {
  local rc=$?
  # Runs to the end: a further signal (the same Ctrl-C, hang-up or kill
  # reaching the caller, which then passes it on, or a second Ctrl-C) is
  # ignored from here on instead of ending this script half-way, with the
  # namespaces and the work folder left behind. Nothing here may stop it.
  trap '' INT TERM HUP
  trap - EXIT
  set +e
  if [ -n "${CMD_PID:-}" ] && kill -0 "$CMD_PID" 2>/dev/null; then
    # A moment to end its own children in order (it ends them quickly);
    # whatever is left is killed with the namespace below.
    kill -TERM "$CMD_PID" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$CMD_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  if [ -n "${SIM_PID:-}" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$SIM_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  local ns
  for ns in "${APP_NS:-}" "${DSP_NS:-}"; do
    [ -n "$ns" ] || continue
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
    ip netns delete "$ns" 2>/dev/null || true   # takes the veth pair with it
  done
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
  exit "$rc"
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  cleanup) need_root; cleanup_stale ;;
  list) need_root; ip netns list | grep -E "^${PREFIX}-" || echo "lab.sh: no labs" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
