#!/usr/bin/env bash
# Runs in the controller namespace of the sites lab:
#   scripts/sites-lab.sh run -- tests/sites/check-sites.sh
# One ansible-playbook run updates the displays of every site at once and
# brings back each site's report; then, with one site host stopped, a second
# run still finishes the other sites and names the one that failed. Each run
# ends with one fleet summary on the controller (every site's displays and
# their last outcome, from the sites' fleet histories).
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

# summary <expected outcome per site, site=outcome...>: the fleet summary, as JSON and as CSV.
summary() {
  python3 - "$ARBENIX_SITES_REPORTS" "$@" <<'PY'
import csv, json, os, sys
root, expected = sys.argv[1], dict(a.split("=", 1) for a in sys.argv[2:])
summary = json.load(open(os.path.join(root, "fleet-summary.json")))
sites = {s["site"]: s for s in summary["sites"]}
assert sorted(sites) == sorted(expected), f"sites in the summary: {sorted(sites)}"
rows = list(csv.DictReader(open(os.path.join(root, "fleet-summary.csv"), newline="", encoding="utf-8")))
assert len(rows) == len(summary["displays"]), "the CSV and the JSON summary differ"
for site, outcome in expected.items():
    mine = [d for d in summary["displays"] if d["site"] == site]
    if outcome == "down":
        assert sites[site]["outcome"].startswith("FAILED") and not mine, f"{site}: {sites[site]}"
        print(f"check-sites: summary: {site} down, no displays")
        continue
    assert sites[site]["outcome"] == outcome, f"{site}: {sites[site]['outcome']}"
    # Three displays per site: two updated and verified, one up to date (never updated).
    results = sorted(d["lastResult"] for d in mine)
    assert results == ["", "verified", "verified"], f"{site}: last outcomes {results}"
    assert all(d["serial"] and d["ip"] and d["lastSeen"] for d in mine), f"{site}: {mine}"
    serials = sorted(r["serial"] for r in rows if r["site"] == site)
    assert serials == sorted(d["serial"] for d in mine), f"{site}: CSV {serials}"
    print(f"check-sites: summary: {site}: {len(mine)} displays, last outcomes {results}")
PY
}
summary site1=updated site2=updated site3=updated || { cat "$log1"; fail "fleet summary"; }

"$ARBENIX_SITES_STOP" site3 || fail "cannot stop site3"
rm -rf "${ARBENIX_SITES_REPORTS:?}"/*
if ansible-playbook "$ARBENIX_SITES_PLAYBOOK" > "$log2" 2>&1; then
  cat "$log2"; fail "the playbook reported success with site3 down"
fi
grep -q "Sites that failed: site3" "$log2" || { cat "$log2"; fail "the run does not name site3 as failed"; }
for site in site1 site2; do
  [ -s "$ARBENIX_SITES_REPORTS/$site/$site-report.json" ] || { cat "$log2"; fail "$site brought no report back"; }
done
[ ! -e "$ARBENIX_SITES_REPORTS/site3" ] || fail "site3 has reports although it was down"
summary site1=updated site2=updated site3=down || { cat "$log2"; fail "fleet summary with site3 down"; }
echo "check-sites: site1 and site2 finished with site3 down; the run named site3"
