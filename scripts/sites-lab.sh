#!/usr/bin/env bash
# Sites lab for Arbenix: a controller and several site hosts, each host with
# an SSH server and its own subnet of simulated displays, all in network
# namespaces of their own, so that a multi-site update through Ansible runs
# exactly as in the field and nothing leaves the lab.
#
#   controller (ctl) --- 10.214.N.0/24 ---> site host N (SSH on 10.214.N.2)
#   site host N  lan0 --- 10.215.N.0/24 ---> displays of site N (10.215.N.11 ...)
#
# Every site host also runs the catalog server (HTTPS) on its own loopback.
# Host and user SSH keys are made at run time in the lab's work folder; the
# controller knows the site hosts' keys (strict host key checking).
#
#   scripts/sites-lab.sh run [options] -- <command> [args...]
#       Builds the lab, runs <command> in the controller's namespace, tears
#       everything down (also after a failure, Ctrl-C or a kill) and exits
#       with the command's status. The command sees:
#         ARBENIX_SITES_DIR        the lab's work folder (siteN/sshd.pid, reports/ ...)
#         ARBENIX_SITES_INVENTORY  Ansible inventory of the site hosts
#         ARBENIX_SITES_PLAYBOOK   deploy/ansible/site-update.yml
#         ARBENIX_SITES_REPORTS    where the playbook brings the reports back
#         ARBENIX_SITES            names of the site hosts ("site1 site2 site3")
#         ARBENIX_SITES_STOP       command that stops a site host: $ARBENIX_SITES_STOP site3
#         ANSIBLE_CONFIG           the lab's ansible.cfg (keys, known hosts, temp folders)
#   scripts/sites-lab.sh playbook [options] [-- ansible-playbook options]
#       Builds the lab and runs the multi-site update playbook once.
#   scripts/sites-lab.sh cleanup | list
#       Removes labs left behind by runs that no longer exist / shows them.
#   Options:
#     --sites N         number of site hosts (default 3, at most 9)
#     --down NAME       stop this site host (link down, SSH server ended) before the command runs
#     --failing NAME    the firmware fails on this site host's displays
#     --cli PATH        arbenix-cli to install on the site hosts (default: build*/bin/arbenix-cli)
#     --sim PATH        display simulator (default: build*/bin/arbenix-display-sim)
#     --time-scale X    passed to the simulator (default 0.02)
#     --keep DIR        copy the reports and the request logs here afterwards
#
# Needs root (network namespaces), iproute2, openssh-server, ansible-core and
# python3. Exits with 77 (the test suite's "skipped") when any is missing.
set -euo pipefail

readonly PREFIX=arbenix-lab
readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly ROOT=$(dirname "$HERE")

die() { echo "sites-lab.sh: $*" >&2; exit 1; }
skip() { echo "sites-lab.sh: SKIP: $*" >&2; exit 77; }
# In CI (CI=true) a missing capability fails the test instead: a runner that
# silently stopped running it would go unnoticed.
missing() { if [ "${CI:-}" = true ]; then echo "sites-lab.sh: FAIL (CI=true): $*" >&2; exit 1; fi; skip "$@"; }

need_root() {
  [ "$(id -u)" -eq 0 ] || missing "needs root to create network namespaces (run with sudo)"
  command -v ip >/dev/null || missing "iproute2 (ip) is missing"
  ip netns list >/dev/null 2>&1 || missing "this system does not allow network namespaces"
}

need_tools() {
  [ -x /usr/sbin/sshd ] || missing "openssh-server is missing (scripts/bootstrap.sh installs it)"
  command -v ssh-keygen >/dev/null || missing "openssh-client is missing"
  command -v ansible-playbook >/dev/null || missing "ansible-core is missing (scripts/bootstrap.sh installs it)"
  command -v python3 >/dev/null || missing "python3 is missing"
}

# The lab's namespaces are <prefix>-<pid>-ctl / -siteN / -dispN, after the run that made them.
cleanup_stale() {
  local ns pid
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${PREFIX}-[0-9]+-(ctl|site[0-9]|disp[0-9])$" || true); do
    pid=${ns#"${PREFIX}-"}; pid=${pid%%-*}
    if ! kill -0 "$pid" 2>/dev/null || ! tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q 'sites-lab\.sh'; then
      for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
      ip netns delete "$ns" 2>/dev/null && echo "sites-lab.sh: removed stale namespace $ns" >&2 || true
    fi
  done
}

find_built() {
  local name=$1 candidate
  for candidate in "$ROOT"/build*/bin/"$name"; do
    [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
  command -v "$name" || true
}

# Displays of site n: two that need an update (two LAN series) and one up to date.
write_fleet() {
  local n=$1 file=$2 faults='{}'
  [ "site$n" = "${FAILING:-}" ] && faults='{ "updateFails": true }'
  cat > "$file" <<JSON
{
  "broadcastAddresses": ["10.215.$n.255"],
  "defaults": {
    "update": { "numComponents": 1, "durationSecs": 3, "progressSteps": 3, "fileCheckSecs": 1, "deleteSecs": 0.5 },
    "faults": $faults
  },
  "displays": [
    { "address": "10.215.$n.11", "modelName": "CV5-650", "serial": "S${n}000011", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.40", "components": ["3.40", "1.12", "", ""],
      "update": { "newRevision": "3.52", "newComponents": ["3.52", "1.12", "", ""] } },
    { "address": "10.215.$n.12", "modelName": "CV5-850UHD", "serial": "S${n}000012", "seriesByUdp": 5, "catalogSeries": 5,
      "revision": "5.01", "components": ["5.01", "1.00", "", ""],
      "update": { "newRevision": "5.10", "newComponents": ["5.10", "1.00", "", ""] } },
    { "address": "10.215.$n.13", "modelName": "CV5-650", "serial": "S${n}000013", "seriesByUdp": 3, "catalogSeries": 3,
      "revision": "3.52", "components": ["3.52", "1.12", "", ""] }
  ]
}
JSON
}

write_releases() {
  cat > "$1" <<'JSON'
{
  "scheme": "https",
  "info": { "databaseVersion": 5, "latestAppBuildWindows": 260807 },
  "firmware": [
    { "models": ["CV5-650"], "seriesName": "SERIES_CORVID5", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 30, "numPACComponents": 1,
      "changes": { "version": "3.52", "revision": "3.52", "changeList": "Fixes|Faster start" },
      "file": { "name": "CV5650_R352.zip", "members": [ { "name": "CV5650_R352.pac", "size": 1048593 } ] } },
    { "models": ["CV5-850UHD"], "seriesName": "SERIES_CORVID5_UHD", "updateViaHTTP": 1, "updateViaUSB": 3,
      "updateViaHTTPDurationSecs": 30, "numPACComponents": 1,
      "changes": { "version": "5.10", "revision": "5.10", "changeList": "Fixes" },
      "file": { "name": "CV5850_R510.zip", "members": [ { "name": "CV5850_R510.pac", "size": 1048601 } ] } }
  ]
}
JSON
}

wait_for_file() {
  local file=$1 pid=$2 what=$3 waited=0
  until [ -s "$file" ]; do
    kill -0 "$pid" 2>/dev/null || die "$what did not start"
    sleep 0.1; waited=$((waited + 1))
    [ "$waited" -lt 300 ] || die "$what was not ready within 30 s"
  done
}

PIDS=()

build_site() {
  local n=$1 site_ns="${PREFIX}-$$-site$1" disp_ns="${PREFIX}-$$-disp$1" dir="$WORK/site$1"
  mkdir -p "$dir/install" "$dir/data" "$dir/reports" "$dir/catalog"
  ip netns add "$site_ns"
  ip netns add "$disp_ns"
  NAMESPACES+=("$site_ns" "$disp_ns")
  # Management link from the controller; both ends made inside namespaces.
  ip -n "$CTL_NS" link add "site$n" type veth peer name mgmt0 netns "$site_ns"
  ip -n "$CTL_NS" addr add "10.214.$n.1/24" dev "site$n"
  ip -n "$CTL_NS" link set "site$n" up
  ip -n "$site_ns" link set lo up
  ip -n "$site_ns" addr add "10.214.$n.2/24" dev mgmt0
  ip -n "$site_ns" link set mgmt0 up
  # The site's display LAN.
  ip -n "$site_ns" link add lan0 type veth peer name lan0 netns "$disp_ns"
  ip -n "$site_ns" addr add "10.215.$n.1/24" broadcast "10.215.$n.255" dev lan0
  ip -n "$site_ns" link set lan0 up
  ip -n "$disp_ns" link set lo up
  {
    echo "addr add 10.215.$n.2/24 broadcast 10.215.$n.255 dev lan0"
    for d in 11 12 13; do echo "addr add 10.215.$n.$d/24 broadcast 10.215.$n.255 dev lan0"; done
  } > "$dir/addresses.batch"
  ip -n "$disp_ns" -batch "$dir/addresses.batch"
  ip -n "$disp_ns" link set lan0 up

  write_fleet "$n" "$dir/fleet.json"
  local sim_args=(--lab --fleet "$dir/fleet.json" --broadcast "10.215.$n.255" --log "$dir/requests.jsonl"
                  --control "10.215.$n.2:8088" --ready-file "$dir/sim.ready" --time-scale "$SCALE")
  ip netns exec "$disp_ns" "$SIM" "${sim_args[@]}" > "$dir/sim.out" 2> "$dir/sim.err" < /dev/null &
  PIDS+=($!)
  local sim_pid=$!

  # The maker's web server, on the site host's own loopback.
  ip netns exec "$site_ns" python3 "$ROOT/tests/support/catalogserver/catalog_server.py" --workdir "$dir/catalog" \
    --releases "$WORK/releases.json" --no-stdin-watch > "$dir/catalog.out" 2> "$dir/catalog.err" < /dev/null &
  PIDS+=($!)
  local catalog_pid=$!

  # SSH server of the site host, reachable only on the management link.
  ssh-keygen -q -t ed25519 -N '' -C "site$n host key" -f "$dir/ssh_host_ed25519_key"
  cat > "$dir/sshd_config" <<CFG
ListenAddress 10.214.$n.2
Port 22
HostKey $dir/ssh_host_ed25519_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $WORK/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
Subsystem sftp internal-sftp
CFG
  echo "10.214.$n.2 $(cut -d' ' -f1,2 "$dir/ssh_host_ed25519_key.pub")" >> "$WORK/known_hosts"
  ip netns exec "$site_ns" /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2> "$dir/sshd.err" < /dev/null &
  PIDS+=($!)
  echo $! > "$dir/sshd.pid"

  wait_for_file "$dir/sim.ready" "$sim_pid" "the simulator of site$n"
  local waited=0
  until grep -q '^READY ' "$dir/catalog.out" 2>/dev/null; do
    kill -0 "$catalog_pid" 2>/dev/null || { cat "$dir/catalog.err" >&2; die "the catalog server of site$n did not start"; }
    sleep 0.1; waited=$((waited + 1)); [ "$waited" -lt 300 ] || die "the catalog server of site$n was not ready within 30 s"
  done
  local ready port
  ready=$(sed -n 's/^READY //p' "$dir/catalog.out")
  port=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["https_port"])' "$ready")
  CATALOG_PORTS[$n]=$port
}

write_inventory() {
  local inv="$WORK/inventory.yml" n
  {
    echo "# Made by scripts/sites-lab.sh for this run."
    echo "all:"
    echo "  vars:"
    echo "    ansible_user: root"
    echo "    ansible_python_interpreter: /usr/bin/python3"
    echo "    arbenix_install_method: tree"
    echo "    arbenix_tree: \"$(dirname "$(dirname "$CLI")")\""
    echo "    arbenix_reports_dir: \"$WORK/reports\""
    echo "    arbenix_limit: 2"
    echo "    arbenix_only_outdated: true"
    echo "  children:"
    echo "    sites:"
    echo "      hosts:"
    for n in $(seq 1 "$SITES"); do
      echo "        site$n:"
      echo "          ansible_host: 10.214.$n.2"
      echo "          arbenix_prefix: \"$WORK/site$n/install\""
      echo "          arbenix_data_dir: \"$WORK/site$n/data\""
      echo "          arbenix_remote_report_dir: \"$WORK/site$n/reports\""
      if [ "$n" -eq 1 ]; then
        # One site searches its LAN by broadcast (inside its own namespace only).
        echo "          arbenix_interface: lan0"
      else
        echo "          arbenix_targets: \"10.215.$n.11 - 13\""
      fi
      echo "          arbenix_environment:"
      echo "            ARBENIX_CATALOG_HOST: \"127.0.0.1:${CATALOG_PORTS[$n]}\""
      echo "            ARBENIX_EXTRA_CA_CERTS: \"$WORK/site$n/catalog/ca.pem\""
      echo "            HOME: \"$WORK/site$n/home\""
      echo "            XDG_CONFIG_HOME: \"$WORK/site$n/home/.config\""
      echo "            XDG_DATA_HOME: \"$WORK/site$n/home/.local/share\""
    done
  } > "$inv"
  cat > "$WORK/ansible.cfg" <<CFG
[defaults]
inventory = $inv
host_key_checking = True
local_tmp = $WORK/ansible/local
remote_tmp = $WORK/ansible/remote
forks = 10
timeout = 10
retry_files_enabled = False
interpreter_python = /usr/bin/python3
stdout_callback = default

[ssh_connection]
ssh_args = -o UserKnownHostsFile=$WORK/known_hosts -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -o IdentityFile=$WORK/id_ed25519 -o ConnectTimeout=5 -o ServerAliveInterval=2 -o ServerAliveCountMax=3 -o ControlMaster=auto -o ControlPersist=30s
control_path_dir = $WORK/ansible/cp
pipelining = True
CFG
}

cmd_run() {
  local mode=$1; shift
  SITES=3; DOWN=""; FAILING=""; CLI=""; SIM=""; SCALE=0.02; local keep=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --sites) SITES=$2; shift 2 ;;
      --down) DOWN=$2; shift 2 ;;
      --failing) FAILING=$2; shift 2 ;;
      --cli) CLI=$2; shift 2 ;;
      --sim) SIM=$2; shift 2 ;;
      --time-scale) SCALE=$2; shift 2 ;;
      --keep) keep=$2; shift 2 ;;
      --) shift; break ;;
      *) die "unknown option $1 (see the header of $0)" ;;
    esac
  done
  [[ "$SITES" =~ ^[1-9]$ ]] || die "--sites must be 1 to 9"
  if [ -n "$DOWN" ]; then
    [[ "$DOWN" =~ ^site[1-9]$ ]] && [ "${DOWN#site}" -le "$SITES" ] || die "--down names a site host: site1 to site$SITES"
  fi
  [ "$mode" = playbook ] || [ $# -gt 0 ] || die "nothing to run: scripts/sites-lab.sh run [options] -- <command>"
  need_root
  need_tools
  [ -n "$CLI" ] || CLI=$(find_built arbenix-cli)
  [ -n "$SIM" ] || SIM=$(find_built arbenix-display-sim)
  [ -n "$CLI" ] && [ -x "$CLI" ] || die "arbenix-cli not found; build it or pass --cli"
  [ -n "$SIM" ] && [ -x "$SIM" ] || die "arbenix-display-sim not found; build it or pass --sim"
  CLI=$(readlink -f "$CLI"); SIM=$(readlink -f "$SIM")
  cleanup_stale

  CTL_NS="${PREFIX}-$$-ctl"
  NAMESPACES=("$CTL_NS")
  WORK=$(mktemp -d "/tmp/${PREFIX}-sites-$$.XXXXXX")
  CMD_PID=""
  declare -gA CATALOG_PORTS=()
  trap lab_teardown EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  mkdir -p "$WORK/reports" "$WORK/ansible/local" "$WORK/ansible/remote" "$WORK/ansible/cp" "$WORK/controller-home"
  mkdir -p /run/sshd   # the SSH server's privilege-separation folder
  ssh-keygen -q -t ed25519 -N '' -C "sites lab controller" -f "$WORK/id_ed25519"
  cp "$WORK/id_ed25519.pub" "$WORK/authorized_keys"
  : > "$WORK/known_hosts"
  write_releases "$WORK/releases.json"

  ip netns add "$CTL_NS"
  ip -n "$CTL_NS" link set lo up
  local n
  for n in $(seq 1 "$SITES"); do build_site "$n"; done
  write_inventory

  # Every SSH server answers before the command starts.
  for n in $(seq 1 "$SITES"); do
    local waited=0
    until ip netns exec "$CTL_NS" ssh -q -o BatchMode=yes -o UserKnownHostsFile="$WORK/known_hosts" \
          -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -i "$WORK/id_ed25519" -o ConnectTimeout=2 \
          "root@10.214.$n.2" true < /dev/null 2>/dev/null; do
      sleep 0.2; waited=$((waited + 1))
      [ "$waited" -lt 50 ] || { cat "$WORK/site$n/sshd.err" >&2; die "the SSH server of site$n does not answer"; }
    done
  done
  # Stopping a site host: its management link goes down and its SSH server
  # and every session of it end (also connections Ansible keeps open).
  cat > "$WORK/stop-site" <<STOP
#!/usr/bin/env bash
set -u
case "\${1:-}" in site[1-9]) ;; *) echo "stop-site: site1 to site$SITES" >&2; exit 2 ;; esac
ns=${PREFIX}-$$-\$1
# The sessions end first, while their connections can still say so; then the link goes.
for p in \$(ip netns pids "\$ns"); do
  if tr '\\0' ' ' < /proc/\$p/cmdline 2>/dev/null | grep -q '^sshd'; then kill -TERM "\$p" 2>/dev/null || true; fi
done
sleep 0.5
ip -n "\$ns" link set mgmt0 down || exit 1
echo "sites-lab.sh: stopped site host \$1" >&2
STOP
  chmod +x "$WORK/stop-site"
  if [ -n "$DOWN" ]; then
    "$WORK/stop-site" "$DOWN"
  fi
  echo "sites-lab.sh: $SITES site host(s), 3 displays each; controller namespace $CTL_NS; work folder $WORK" >&2

  if [ "$mode" = playbook ]; then
    set -- ansible-playbook "$ROOT/deploy/ansible/site-update.yml" "$@"
  fi
  local rc=0
  ip netns exec "$CTL_NS" env HOME="$WORK/controller-home" ANSIBLE_CONFIG="$WORK/ansible.cfg" \
    ARBENIX_SITES_DIR="$WORK" ARBENIX_SITES_STOP="$WORK/stop-site" ARBENIX_SITES_INVENTORY="$WORK/inventory.yml" \
    ARBENIX_SITES_PLAYBOOK="$ROOT/deploy/ansible/site-update.yml" ARBENIX_SITES_REPORTS="$WORK/reports" \
    ARBENIX_SITES="$(for n in $(seq 1 "$SITES"); do printf 'site%s ' "$n"; done | sed 's/ $//')" \
    "$@" <&0 &
  CMD_PID=$!
  wait "$CMD_PID" || rc=$?
  CMD_PID=""
  if [ -n "$keep" ]; then
    mkdir -p "$keep" && cp -r "$WORK/reports" "$keep/" 2>/dev/null || true
    for n in $(seq 1 "$SITES"); do cp "$WORK/site$n/requests.jsonl" "$keep/site$n-requests.jsonl" 2>/dev/null || true; done
  fi
  exit "$rc"
}

lab_teardown() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [ -n "${CMD_PID:-}" ] && kill -0 "$CMD_PID" 2>/dev/null; then
    kill -TERM "$CMD_PID" 2>/dev/null || true
    sleep 0.2
  fi
  local p ns
  for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for ns in "${NAMESPACES[@]}"; do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
    ip netns delete "$ns" 2>/dev/null || true   # takes its veth ends with it
  done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
  exit "$rc"
}

case "${1:-}" in
  run) shift; cmd_run run "$@" ;;
  playbook) shift; cmd_run playbook "$@" ;;
  cleanup) need_root; cleanup_stale ;;
  list) need_root; ip netns list | grep -E "^${PREFIX}-[0-9]+-(ctl|site[0-9]|disp[0-9])" || echo "sites-lab.sh: no labs" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
