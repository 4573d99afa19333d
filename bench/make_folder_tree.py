#!/usr/bin/env python3
"""Builds a tree of many small files with whole folders copied, for the folder view.

    make_folder_tree.py DIR [--files N] [--folders F] [--per-folder K] [--seed S]

F duplicate folders (10000 by default) are F/2 pairs: each folder holds K files
(20), a quarter of them one level down, and its twin holds the same contents
under other names and another layout, elsewhere in the tree. The rest of the N
files (1000000 in all) have contents of their own, 16 to 200 bytes, in
directories of about 20 files nested 8 to a directory.
"""
import argparse
import os
import random


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=1000000)
    parser.add_argument("--folders", type=int, default=10000)
    parser.add_argument("--per-folder", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    random.seed(args.seed)
    serial = [0]

    def unique(n):
        serial[0] += 1
        head = b"%d:" % serial[0]
        return head + random.randbytes(max(0, n - len(head)))

    os.makedirs(args.dir, exist_ok=True)
    pairs = args.folders // 2
    k = args.per_folder
    for p in range(pairs):
        contents = [unique(random.randint(16, 200)) for _ in range(k)]
        a = os.path.join(args.dir, "projects", "p%03d" % (p // 100), "set%05d" % p)
        b = os.path.join(args.dir, "backup", "old%03d" % (p % 100), "copy%05d" % p)
        os.makedirs(os.path.join(a, "sub"))
        os.makedirs(b)
        # A file of its own beside each folder, so no folder above is a copy too.
        for parent in (os.path.dirname(a), os.path.dirname(b)):
            if not os.path.exists(os.path.join(parent, "index")):
                write(os.path.join(parent, "index"), unique(64))
        for i, data in enumerate(contents):
            write(os.path.join(a, "sub" if i % 4 == 0 else "", "f%02d.dat" % i), data)
            write(os.path.join(b, "copy_%02d" % (k - i)), data)
    rest = args.files - pairs * 2 * k - len(os.listdir(os.path.join(args.dir, "projects"))) - len(
        os.listdir(os.path.join(args.dir, "backup")))
    per_dir, fanout = 20, 8
    dirs = [os.path.join(args.dir, "misc")]
    os.makedirs(dirs[0])
    for d in range(1, (rest + per_dir - 1) // per_dir):
        path = os.path.join(dirs[(d - 1) // fanout], "d%05d" % d)
        os.makedirs(path)
        dirs.append(path)
    for n in range(rest):
        write(os.path.join(dirs[n // per_dir], "u%07d" % n), unique(random.randint(16, 200)))


if __name__ == "__main__":
    main()
