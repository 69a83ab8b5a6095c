#!/usr/bin/env python3
"""Removing a whole folder is done in one place only, the test helper that
refuses empty and relative paths (an empty path means the current directory:
the build folder, or the source tree when a test is run by hand) and
anything outside the test's own home. Product code removes single files it
listed itself and never a folder tree."""
import pathlib
import re
import sys

ALLOWED = {"tests/support/TestFolders.h"}
PATTERN = re.compile(r"\bremoveRecursively\s*\(")
SKIP_PARTS = {"build", ".git"}


def main(root):
    root = pathlib.Path(root)
    bad = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        rel = path.relative_to(root)
        if SKIP_PARTS & set(rel.parts) or any(p.startswith("build") for p in rel.parts[:1]):
            continue
        if rel.as_posix() in ALLOWED:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if PATTERN.search(line):
                bad.append(f"{rel}:{number}: {line.strip()}")
    if bad:
        print("Folders removed outside tests/support/TestFolders.h (use removeTestFolder):")
        print("\n".join(bad))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
