#!/usr/bin/env python3
"""Checks that the product's folders stay layered.

  check_includes.py SOURCE_DIR FOLDER...   (folders from the foundation up)

A file in folder F may use headers of F itself and of folders listed before
F. Reported, with file and line:
  - an include of a folder listed after F, however it is spelled:
    "app/X.h", <app/X.h> or a relative "../app/X.h";
  - a forward declaration (class X; / struct X;) of a class that a header of
    a folder listed after F defines: a pointer into a higher floor;
  - an include cycle inside a folder: class units (X.h with X.cpp) that
    include each other's headers round in a circle.
Exit status 1 on any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FORWARD = re.compile(r'^\s*(?:class|struct)\s+([A-Za-z_]\w*)\s*;')
DEFINITION = re.compile(r'^\s*(?:class|struct)\s+(?:Q_DECL_EXPORT\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?[:{]')


def source_files(root, folder):
    base = os.path.join(root, folder)
    for dirpath, _, names in os.walk(base):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def included_path(root, path, quote, target):
    """The include as a path relative to root, or None when it is not one of ours."""
    if quote == '"' and target.startswith("."):
        full = os.path.normpath(os.path.join(os.path.dirname(path), target))
        rel = os.path.relpath(full, root)
        return None if rel.startswith("..") else rel.replace(os.sep, "/")
    return target


def class_homes(root, order):
    """Class name -> folder of the header that defines it (first one found)."""
    homes = {}
    for folder in order:
        for path in source_files(root, folder):
            if not path.endswith(".h"):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = DEFINITION.match(line)
                    if m:
                        homes.setdefault(m.group(1), folder)
    return homes


def cycles(graph):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, order = os.path.abspath(argv[1]), argv[2:]
    rank = {folder: i for i, folder in enumerate(order)}
    homes = class_homes(root, order)
    faults = []
    checked = 0
    for folder in order:
        units = {}   # unit (path without extension) -> units of this folder it includes
        for path in source_files(root, folder):
            checked += 1
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            unit = os.path.splitext(rel)[0]
            units.setdefault(unit, set())
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        target = included_path(root, path, m.group(1), m.group(2))
                        if target is None or "/" not in target:
                            continue
                        top = target.split("/", 1)[0]
                        if top not in rank:
                            continue
                        if rank[top] > rank[folder]:
                            faults.append(f"{rel}:{number}: {folder}/ includes {top}/ ({m.group(2)}), "
                                          f"which sits above it")
                        elif top == folder and target.endswith(".h"):
                            other = os.path.splitext(target)[0]
                            if other != unit:
                                units[unit].add(other)
                        continue
                    m = FORWARD.match(line)
                    if m and homes.get(m.group(1)) in rank and rank[homes[m.group(1)]] > rank[folder]:
                        faults.append(f"{rel}:{number}: {folder}/ declares class {m.group(1)} of "
                                      f"{homes[m.group(1)]}/, which sits above it")
        for circle in cycles(units):
            faults.append(f"{folder}/: include cycle between " + ", ".join(circle))
    for fault in faults:
        print(fault)
    print(f"include layers: {checked} files in {len(order)} folders ({' < '.join(order)}), "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
