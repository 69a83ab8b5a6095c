#!/usr/bin/env python3
"""Prints one line per skipped test from CTest's JUnit files (ctest --output-junit).

A test counts as skipped when CTest skipped it (exit code 77, a missing
requirement) or when it passed with test functions that QtTest skipped
("SKIP   : Class::function() reason"); each such function gets its own line.

    scripts/list-skips.py LABEL=FILE.xml [LABEL=FILE.xml ...]
"""
import re
import sys
import xml.etree.ElementTree as ET

QT_SKIP = re.compile(r"^SKIP\s+:\s+(\S+?)\(.*?\)\s*(.*)$")
SCRIPT_SKIP = re.compile(r"SKIP:\s*(.*)$")


def skips(label, path):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        yield f"skip list: {label}: cannot read {path}: {error}"
        return
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        out = "".join(e.text or "" for e in case.iter("system-out"))
        lines = out.splitlines()
        skipped = case.find("skipped")
        if skipped is not None or case.get("status") in ("notrun", "disabled"):
            reasons = [m.group(1).strip() for m in map(SCRIPT_SKIP.search, lines) if m]
            reason = reasons[-1] if reasons else (skipped.get("message", "") if skipped is not None else case.get("status"))
            yield f"skipped: {label}: {name}: {reason or 'no reason given'}"
            continue
        for line in lines:
            m = QT_SKIP.match(line.strip())
            if m:
                # A QtTest data row repeats its function's line; one per function and reason.
                yield f"skipped: {label}: {name}: {m.group(1)}: {m.group(2).strip()}"


def main(argv):
    seen = set()
    count = 0
    for argument in argv[1:]:
        label, _, path = argument.partition("=")
        for line in skips(label, path):
            if line not in seen:
                seen.add(line)
                print(line)
                count += 1
    if count == 0:
        print("skipped: none")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
