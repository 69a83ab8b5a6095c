#!/usr/bin/env python3
"""Checks that every #include between the product's folders points down.

  check_includes.py SOURCE_DIR FOLDER...   (folders from the foundation up)

A file in folder F may include headers of F itself and of folders listed
before F; an include of a folder listed after F points up (or closes a
circle) and is reported with its file and line. Exit status 1 on any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_-]+)/[^"]+"')


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, order = argv[1], argv[2:]
    rank = {folder: i for i, folder in enumerate(order)}
    faults = []
    checked = 0
    for folder in order:
        base = os.path.join(root, folder)
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(1) not in rank:
                            continue
                        target = m.group(1)
                        if rank[target] > rank[folder]:
                            rel = os.path.relpath(path, root)
                            faults.append(f"{rel}:{number}: {folder}/ includes {target}/, which sits above it")
    for fault in faults:
        print(fault)
    print(f"include layers: {checked} files in {len(order)} folders ({' < '.join(order)}), "
          f"{len(faults)} upward includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
