#!/usr/bin/env bash
# Runs in the controller namespace of the sites lab:
#   scripts/sites-lab.sh run -- tests/sites/check-sites.sh
# One ansible-playbook run updates the displays of every site at once and
# brings back each site's report; then, with one site host stopped, a second
# run still finishes the other sites and names the one that failed.
set -u
fail() { echo "check-sites: FAIL: $*" >&2; exit 1; }
[ -n "${ARBENIX_SITES_DIR:-}" ] || { echo "check-sites: SKIP: runs inside scripts/sites-lab.sh" >&2; exit 77; }
log1="$ARBENIX_SITES_DIR/run1.log" log2="$ARBENIX_SITES_DIR/run2.log"

ansible-playbook "$ARBENIX_SITES_PLAYBOOK" > "$log1" 2>&1 || { cat "$log1"; fail "the playbook failed with every site up"; }
python3 - "$ARBENIX_SITES_REPORTS" $ARBENIX_SITES <<'PY' || { cat "$log1"; fail "reports"; }
import json, sys, os
from datetime import datetime
root, sites = sys.argv[1], sys.argv[2:]
starts, ends = [], []
for site in sites:
    base = os.path.join(root, site, site + "-report")
    assert os.path.getsize(base + ".csv") > 0, site + ": no CSV report"
    report = json.load(open(base + ".json"))
    displays = report["displays"]
    # Two displays per site need the update; the third is up to date.
    assert len(displays) == 2, f"{site}: {len(displays)} displays in the report"
    for d in displays:
        assert d["result"] == "verified", f"{site}: {d['ip']} {d['result']} {d['status']}"
        starts.append(datetime.fromisoformat(d["jobStart"]))
        ends.append(datetime.fromisoformat(d["jobEnd"]))
    print(f"check-sites: {site}: {len(displays)} displays verified")
# The sites ran at the same time: some job of every site started before any job ended.
assert max(starts) < min(ends), "the sites were not updated in parallel"
PY

kill -TERM "$(cat "$ARBENIX_SITES_DIR/site3/sshd.pid")" || fail "cannot stop site3's SSH server"
rm -rf "${ARBENIX_SITES_REPORTS:?}"/*
if ansible-playbook "$ARBENIX_SITES_PLAYBOOK" > "$log2" 2>&1; then
  cat "$log2"; fail "the playbook reported success with site3 down"
fi
grep -q "Sites that failed: site3" "$log2" || { cat "$log2"; fail "the run does not name site3 as failed"; }
for site in site1 site2; do
  [ -s "$ARBENIX_SITES_REPORTS/$site/$site-report.json" ] || { cat "$log2"; fail "$site brought no report back"; }
done
[ ! -e "$ARBENIX_SITES_REPORTS/site3" ] || fail "site3 has reports although it was down"
echo "check-sites: site1 and site2 finished with site3 down; the run named site3"
