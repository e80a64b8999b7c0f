#!/usr/bin/env python3
"""Prints the figures of the code's shape: the include arrows between
folders (an arrow that runs from a lower layer to a higher one is flagged),
the files each of the largest classes is spread over, and the largest files
and functions in lines.

    python3 scripts/shape.py [includes|classes|files|functions] ... [CName ...]
    python3 scripts/shape.py --check   # exit 1 when an arrow runs back up

Functions are found by the code's own layout: a definition starts at column 0
and its body opens with "{" alone on the next line and closes with "}" at
column 0."""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The product's folders from the bottom layer up: a folder may include its
# own layer and those below it, never one above.
LAYERS = [
    ("platform", "common", "resources"),
    ("log", "accounts", "filter"),
    ("engine",),
    ("settings",),
    ("admin",),
    ("views",),
    ("shell", "daemon"),
]
RANK = {folder: n for n, layer in enumerate(LAYERS) for folder in layer}
SOURCE = re.compile(r"\.(h|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
CLASS = re.compile(r"^(?:class|struct)\s+(C[A-Z]\w*)\b[^;]*$")


def product_files():
    for folder in RANK:
        top = os.path.join(ROOT, folder)
        for base, _, names in os.walk(top):
            for name in sorted(names):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(base, name), ROOT)


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def include_arrows():
    arrows = defaultdict(int)
    for path in product_files():
        source = path.split("/")[0]
        for line in read(path):
            m = INCLUDE.match(line)
            if m and m.group(1) != source and m.group(1) in RANK:
                arrows[(source, m.group(1))] += 1
    return arrows


def print_includes():
    arrows = include_arrows()
    upward = 0
    print("Include arrows between folders (includes), lower layer first:")
    for (source, target), count in sorted(arrows.items(), key=lambda a: (RANK[a[0][0]], a[0])):
        flag = ""
        if RANK[target] > RANK[source]:
            flag = "   <-- runs back up"
            upward += 1
        elif RANK[target] == RANK[source]:
            flag = "   (same layer)"
        print(f"  {source:9} -> {target:9} {count:4}{flag}")
    print(f"  {len(arrows)} arrows, {upward} running back up")
    return upward


def functions():
    """(lines, name, path) of every function body laid out as the code does."""
    found = []
    for path in product_files():
        lines = read(path)
        n = 0
        while n < len(lines):
            if lines[n] == "{" and n > 0 and "(" in "".join(lines[max(0, n - 6):n]):
                head = n - 1
                # Back over a wrapped parameter list or an initialiser list.
                while head > 0 and lines[head][:1] in (" ", ":"):
                    head -= 1
                end = n + 1
                while end < len(lines) and lines[end] not in ("}", "};"):
                    end += 1
                m = re.search(r"([\w:~]+(?:operator\S*)?)\s*\(", lines[head])
                name = m.group(1) if m else lines[head].strip()
                if not name.startswith(("class", "struct", "enum", "namespace")):
                    found.append((end - head + 1, name, path))
                n = end
            n += 1
    return found


def classes():
    """Class name -> (files, out-of-line members, their lines)."""
    declared = {}
    for path in product_files():
        if path.endswith(".h"):
            for line in read(path):
                m = CLASS.match(line)
                if m:
                    declared.setdefault(m.group(1), path)
    files = defaultdict(set)
    members = defaultdict(int)
    lines = defaultdict(int)
    for count, name, path in functions():
        owner = name.split("::")[0] if "::" in name else None
        if owner in declared:
            files[owner].add(path)
            members[owner] += 1
            lines[owner] += count
    result = {}
    for name, header in declared.items():
        result[name] = (sorted(files[name] | {header}), members[name], lines[name])
    return result


def print_classes(top=5, named=()):
    print(f"The {top} largest classes (lines of out-of-line member functions), and any named:")
    every = classes()
    ranked = sorted(every.items(), key=lambda c: -c[1][2])[:top]
    ranked += [(name, every[name]) for name in named if name in every and name not in dict(ranked)]
    for name, (paths, count, size) in ranked:
        print(f"  {name}: {len(paths)} files, {count} member functions defined out of line, {size} lines")
        print("      " + ", ".join(paths))


def print_files(top=10):
    sized = sorted(((len(read(p)) - 1, p) for p in product_files()), reverse=True)[:top]
    print(f"The {top} largest files (lines):")
    for size, path in sized:
        print(f"  {size:5}  {path}")


def print_functions(top=10):
    print(f"The {top} largest functions (lines, braces included):")
    for size, name, path in sorted(functions(), reverse=True)[:top]:
        print(f"  {size:5}  {name}  ({path})")


def main(args):
    if args == ["--check"]:
        return 1 if print_includes() else 0
    named = [arg for arg in args if arg.startswith("C")]
    wanted = [arg for arg in args if not arg.startswith("C")] or ["includes", "classes", "files", "functions"]
    for what in wanted:
        if what == "classes":
            print_classes(named=named)
        else:
            {"includes": print_includes, "files": print_files, "functions": print_functions}[what]()
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
