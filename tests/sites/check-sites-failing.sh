#!/usr/bin/env bash
# Runs in the controller namespace of the sites lab with a firmware that fails
# on the first site's displays:
#   scripts/sites-lab.sh run --failing site1 -- tests/sites/check-sites-failing.sh
# The first site fails, the roll stops there: the other sites' displays get no
# update request and no report, and the first site's report says what failed.
set -u
fail() { echo "check-sites-failing: FAIL: $*" >&2; exit 1; }
[ -n "${ARBENIX_SITES_DIR:-}" ] || { echo "check-sites-failing: SKIP: runs inside scripts/sites-lab.sh" >&2; exit 77; }
dir=$ARBENIX_SITES_DIR reports=$ARBENIX_SITES_REPORTS
first=${ARBENIX_SITES%% *} rest=${ARBENIX_SITES#* }

if ansible-playbook "$ARBENIX_SITES_PLAYBOOK" > "$dir/run.log" 2>&1; then
  cat "$dir/run.log"; fail "the playbook reported success although $first failed"
fi
grep -q "$first: a display failed, was refused, or the rollout stopped" "$dir/run.log" \
  || { cat "$dir/run.log"; fail "$first does not say why it failed"; }
for site in $rest; do
  if grep -q cgictrl "$dir/$site/requests.jsonl" 2>/dev/null; then fail "$site got an update request after $first failed"; fi
  [ ! -e "$reports/$site" ] || fail "$site has reports although the roll stopped before it"
done
report=$(find "$reports/$first" -name "$first-report.json" | head -1)
[ -n "$report" ] || fail "$first brought no report back"
python3 - "$report" <<'PY' || fail "the report of $first"
import json, sys
displays = json.load(open(sys.argv[1]))["displays"]
assert len(displays) == 2 and all(d["result"] == "failed" for d in displays), displays
PY
echo "check-sites-failing: $first failed and the roll stopped before $rest"
