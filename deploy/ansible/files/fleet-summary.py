#!/usr/bin/env python3
"""One fleet summary on the controller from every site's history export.

    fleet-summary.py --reports DIR --sites '{"site1": "updated", "site3": "unreachable ..."}'

Reads DIR/<site>/<site>-history-displays.jsonl (what `arbenix-cli history
--displays --format json` printed on the site host: one display per line,
with its last update) and writes DIR/fleet-summary.json and
DIR/fleet-summary.csv: every display of every site with its last outcome,
and each site's outcome of this run. Each file is written whole or not at all.
"""
import argparse
import csv
import io
import json
import os
import sys
import tempfile
from datetime import datetime, timezone

FIELDS = ["site", "model", "serial", "mac", "ip", "firmware", "firstSeen", "lastSeen", "lastRun",
          "lastResult", "lastStatus"]


def write_atomically(path, text):
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".fleet-summary.")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as out:
            out.write(text)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def read_site(folder, site):
    path = os.path.join(folder, site, site + "-history-displays.jsonl")
    displays = []
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            if not line.strip():
                continue
            try:
                record = json.loads(line)
            except ValueError as error:
                raise SystemExit(f"fleet-summary: {path} line {number}: {error}")
            if not isinstance(record, dict):
                raise SystemExit(f"fleet-summary: {path} line {number}: not an object")
            row = {"site": site}
            for field in FIELDS[1:]:
                value = record.get(field, "")
                row[field] = "" if value is None else str(value)
            displays.append(row)
    return displays


def csv_field(value):
    # As the run reports do: a text starting like a formula stays text in a spreadsheet.
    if value[:1] in ("=", "+", "-", "@", "\t", "\r"):
        return "'" + value
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reports", required=True)
    parser.add_argument("--sites", required=True, help="JSON object: site -> outcome of this run")
    args = parser.parse_args()
    sites = json.loads(args.sites)
    os.makedirs(args.reports, exist_ok=True)
    summary_sites = []
    displays = []
    for site in sorted(sites):
        found = read_site(args.reports, site)
        summary_sites.append({"site": site, "outcome": sites[site],
                              "historyExported": found is not None,
                              "displays": len(found or [])})
        displays.extend(found or [])
    summary = {"generated": datetime.now(timezone.utc).astimezone().isoformat(timespec="seconds"),
               "sites": summary_sites, "displays": displays}
    write_atomically(os.path.join(args.reports, "fleet-summary.json"), json.dumps(summary, indent=2) + "\n")
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\r\n")
    writer.writerow(FIELDS)
    for row in displays:
        writer.writerow([csv_field(row[f]) for f in FIELDS])
    write_atomically(os.path.join(args.reports, "fleet-summary.csv"), text.getvalue())
    print(f"fleet-summary: {len(displays)} displays of {len(summary_sites)} sites in "
          f"{os.path.join(args.reports, 'fleet-summary.json')} and .csv")


if __name__ == "__main__":
    sys.exit(main())
