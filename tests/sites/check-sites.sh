#!/usr/bin/env bash
# Runs in the controller namespace of the sites lab:
#   scripts/sites-lab.sh run -- tests/sites/check-sites.sh
# 1. arbenix_apply: false and 2. --check: each site prints its plan and says
#    "would update 2"; no display gets an update request, nothing is changed.
# 3. The update: the first site alone, then the other two together; every
#    run's reports come back in a folder of their own.
# 4. A rerun: changed=0, "up to date", and both runs' reports are kept.
# 5. With one site host stopped and the roll allowed to go on, the others
#    finish and the run names the one that failed.
# Each run ends with one fleet summary on the controller (every site's
# displays and their last outcome, from the sites' fleet histories).
set -u
fail() { echo "check-sites: FAIL: $*" >&2; exit 1; }
[ -n "${ARBENIX_SITES_DIR:-}" ] || { echo "check-sites: SKIP: runs inside scripts/sites-lab.sh" >&2; exit 77; }
dir=$ARBENIX_SITES_DIR reports=$ARBENIX_SITES_REPORTS

update_requests() { cat "$dir"/site*/requests.jsonl 2>/dev/null | grep -c 'cgictrl' || true; }
recap_changed() { # site -> changed count in the PLAY RECAP of log $2
  sed -n "s/^$1 *: .*changed=\([0-9]*\).*/\1/p" "$2" | tail -1
}

# 1 and 2: plans only.
ansible-playbook "$ARBENIX_SITES_PLAYBOOK" -e arbenix_apply=false > "$dir/plan.log" 2>&1 \
  || { cat "$dir/plan.log"; fail "the playbook failed with arbenix_apply: false"; }
ansible-playbook "$ARBENIX_SITES_PLAYBOOK" --check > "$dir/check.log" 2>&1 \
  || { cat "$dir/check.log"; fail "the playbook failed with --check"; }
for log in plan check; do
  for site in $ARBENIX_SITES; do
    grep -q "$site: would update 2 display(s), 0 refused" "$dir/$log.log" || { cat "$dir/$log.log"; fail "$log: no plan for $site"; }
    grep -q "\"msg\": \"$site: would update 2 display(s)" "$dir/$log.log" || { cat "$dir/$log.log"; fail "$log: $site does not say would update"; }
  done
  grep -q "update (stage 1): newer firmware" "$dir/$log.log" || { cat "$dir/$log.log"; fail "$log: the plan does not say why"; }
  grep -q ": updated" "$dir/$log.log" && { cat "$dir/$log.log"; fail "$log: a site says updated"; }
done
for site in $ARBENIX_SITES; do
  [ "$(recap_changed "$site" "$dir/check.log")" = 0 ] || { cat "$dir/check.log"; fail "--check changed something on $site"; }
done
[ "$(update_requests)" = 0 ] || fail "a display got an update request without an update"
find "$reports" -name '*-report.json' | grep -q . && fail "a plan-only run left a run report"

# 3: the update, rolling.
ansible-playbook "$ARBENIX_SITES_PLAYBOOK" > "$dir/run1.log" 2>&1 || { cat "$dir/run1.log"; fail "the playbook failed with every site up"; }
for site in $ARBENIX_SITES; do
  grep -q "$site: updated 2 display(s)" "$dir/run1.log" || { cat "$dir/run1.log"; fail "$site does not say updated 2"; }
  [ "$(recap_changed "$site" "$dir/run1.log")" -ge 1 ] || { cat "$dir/run1.log"; fail "$site: the update is not a change"; }
done
python3 - "$reports" $ARBENIX_SITES <<'PY' || { cat "$dir/run1.log"; fail "reports of the first update"; }
import glob, json, sys, os
from datetime import datetime
root, sites = sys.argv[1], sys.argv[2:]
times = {}
for site in sites:
    runs = glob.glob(os.path.join(root, site, "*", site + "-report.json"))
    assert len(runs) == 1, f"{site}: {runs}"
    assert os.path.getsize(runs[0][:-5] + ".csv") > 0, site + ": no CSV report"
    displays = json.load(open(runs[0]))["displays"]
    # Two displays per site need the update; the third is up to date.
    assert len(displays) == 2, f"{site}: {len(displays)} displays in the report"
    for d in displays:
        assert d["result"] == "verified", f"{site}: {d['ip']} {d['result']} {d['status']}"
    times[site] = (min(datetime.fromisoformat(d["jobStart"]) for d in displays),
                   max(datetime.fromisoformat(d["jobEnd"]) for d in displays))
    print(f"check-sites: {site}: {len(displays)} displays verified")
first, rest = sites[0], sites[1:]
# The first site ended before the others started; the others ran at the same time.
assert all(times[first][1] < times[s][0] for s in rest), f"the first site did not go first: {times}"
assert max(times[s][0] for s in rest) < min(times[s][1] for s in rest), f"the other sites were not updated together: {times}"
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
        # Its displays are those of its last export, from an earlier run.
        assert sites[site]["outcome"].startswith("FAILED"), f"{site}: {sites[site]}"
        print(f"check-sites: summary: {site} down")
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
summary "site1=updated 2 display(s)" "site2=updated 2 display(s)" "site3=updated 2 display(s)" \
  || { cat "$dir/run1.log"; fail "fleet summary"; }

# 4: a rerun with everything current.
ansible-playbook "$ARBENIX_SITES_PLAYBOOK" > "$dir/run2.log" 2>&1 || { cat "$dir/run2.log"; fail "the rerun failed"; }
for site in $ARBENIX_SITES; do
  grep -q "$site: up to date" "$dir/run2.log" || { cat "$dir/run2.log"; fail "$site does not say up to date"; }
  [ "$(recap_changed "$site" "$dir/run2.log")" = 0 ] || { cat "$dir/run2.log"; fail "the rerun changed $site"; }
  runs=$(find "$reports/$site" -name "$site-report.json" | wc -l)
  [ "$runs" = 2 ] || fail "$site keeps $runs run reports, expected both runs'"
done
echo "check-sites: plans, a rolling update and an unchanged rerun; both runs' reports kept"

# 5: one site host stopped; the roll is allowed to go on past a failed site.
"$ARBENIX_SITES_STOP" site3 || fail "cannot stop site3"
if ansible-playbook "$ARBENIX_SITES_PLAYBOOK" -e arbenix_max_fail_percentage=100 > "$dir/run3.log" 2>&1; then
  cat "$dir/run3.log"; fail "the playbook reported success with site3 down"
fi
grep -q "Sites that failed: site3" "$dir/run3.log" || { cat "$dir/run3.log"; fail "the run does not name site3 as failed"; }
for site in site1 site2; do
  grep -q "$site: up to date" "$dir/run3.log" || { cat "$dir/run3.log"; fail "$site did not finish with site3 down"; }
done
summary "site1=up to date" "site2=up to date" site3=down || { cat "$dir/run3.log"; fail "fleet summary with site3 down"; }
echo "check-sites: site1 and site2 finished with site3 down; the run named site3"
