#!/usr/bin/env python3
"""Reads the duplicate groups that ZUK and the other finders print, in one form,
so that the ALIAS benchmark can check that they agree.

  alias_groups.py FORMAT FILE ROOT        prints a canonical digest and counts
  alias_groups.py compare A.json B.json [--no-empty]
                                          exit 0 when the two agree (--no-empty:
                                          leaving out groups of empty files)
  alias_groups.py files ZUK_REPORT ROOT   the files of ZUK's groups, NUL-separated
  alias_groups.py heads ZUK_REPORT ROOT   the other files that share their size with
                                          another inode, NUL-separated: a finder must
                                          read at least a block of each

FORMAT: zuk (ZUK's report), fdupes (fdupes, jdupes, rmlint -o fdupes: blank-line
separated groups), rdfind (results.txt), duff (duff -f '--' clusters).
A canonical file is JSON: a sorted list of groups, each a sorted list of paths.
"""
import json
import os
import re
import sys

# Report rows: path (67 columns, more when the path is longer), date, time,
# size and group, the group last.
ZUK_ROW = re.compile(r"^([A-Z]:\\.*?)\s+(\d\d-\d\d-\d{4})\s+(\d\d:\d\d:\d\d)\s+(\d+)\s+(\d+)\s*$")


def zuk_groups(path, root):
    groups = {}
    with open(path, "rb") as report:
        for raw in report:
            line = raw.decode("utf-8", "surrogateescape").rstrip("\r\n")
            match = ZUK_ROW.match(line)
            if not match:
                continue
            dos = match.group(1)
            rel = dos[3:].replace("\\", "/")
            groups.setdefault(int(match.group(5)), []).append(os.path.join(root, rel))
    return list(groups.values())


def blank_separated(path):
    groups, current = [], []
    with open(path, "rb") as listing:
        for raw in listing:
            line = raw.decode("utf-8", "surrogateescape").rstrip("\n")
            if line.strip() == "":
                if current:
                    groups.append(current)
                current = []
            else:
                current.append(line)
    if current:
        groups.append(current)
    return groups


def duff_groups(path):
    groups, current = [], None
    with open(path, "rb") as listing:
        for raw in listing:
            line = raw.decode("utf-8", "surrogateescape").rstrip("\n")
            if line == "--":
                current = []
                groups.append(current)
            elif current is not None and line:
                current.append(line)
    return groups


def rdfind_groups(path):
    groups = {}
    with open(path, "rb") as listing:
        for raw in listing:
            line = raw.decode("utf-8", "surrogateescape").rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split(" ", 7)
            if len(fields) < 8:
                continue
            groups.setdefault(abs(int(fields[1])), []).append(fields[7])
    return list(groups.values())


def canonical(groups, root):
    root = os.path.realpath(root)
    result = []
    for group in groups:
        paths = sorted(os.path.normpath(os.path.join(root, p)) for p in group)
        if len(paths) >= 2:
            result.append(paths)
    return sorted(result)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "files":
        for group in zuk_groups(sys.argv[2], os.path.realpath(sys.argv[3])):
            for path in group:
                sys.stdout.write(path + "\0")
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "heads":
        root = os.path.realpath(sys.argv[3])
        grouped = {p for g in zuk_groups(sys.argv[2], root) for p in g}
        by_size = {}
        for directory, _, names in os.walk(root):
            for name in names:
                path = os.path.join(directory, name)
                st = os.lstat(path)
                by_size.setdefault(st.st_size, {}).setdefault((st.st_dev, st.st_ino), path)
        for inodes in by_size.values():
            if len(inodes) < 2:
                continue
            for path in inodes.values():
                if path not in grouped:
                    sys.stdout.write(path + "\0")
        return 0
    if len(sys.argv) in (4, 5) and sys.argv[1] == "compare":
        with open(sys.argv[2]) as a, open(sys.argv[3]) as b:
            first, second = json.load(a), json.load(b)
        if sys.argv[4:] == ["--no-empty"]:
            first = [g for g in first if os.path.getsize(g[0]) > 0]
            second = [g for g in second if os.path.getsize(g[0]) > 0]
        if first == second:
            return 0
        only_a = {tuple(g) for g in first} - {tuple(g) for g in second}
        only_b = {tuple(g) for g in second} - {tuple(g) for g in first}
        print("differ: %d groups only in the first, %d only in the second" %
              (len(only_a), len(only_b)), file=sys.stderr)
        for g in list(only_a)[:3]:
            print("  first:  %s" % (list(g),), file=sys.stderr)
        for g in list(only_b)[:3]:
            print("  second: %s" % (list(g),), file=sys.stderr)
        return 1
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    fmt, path, root = sys.argv[1:]
    root = os.path.realpath(root)
    if fmt == "zuk":
        groups = zuk_groups(path, root)
    elif fmt == "fdupes":
        groups = blank_separated(path)
    elif fmt == "rdfind":
        groups = rdfind_groups(path)
    elif fmt == "duff":
        groups = duff_groups(path)
    else:
        print("unknown format %s" % fmt, file=sys.stderr)
        return 2
    json.dump(canonical(groups, root), sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
