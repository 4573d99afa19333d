#!/usr/bin/env python3
"""Builds a directory tree of many small files for the scan benchmarks.

    make_name_tree.py DIR [--files N] [--per-dir K] [--fanout F] [--names M] [--seed S]

N files (300000 by default) are spread over directories of about K files each
(20), nested F subdirectories to a directory (8), so the tree is several levels
deep. File names are drawn from M distinct names (N / 3 by default), so a NAME
run finds many groups. Files are empty unless --bytes gives them a size.
"""
import argparse
import os
import random
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=300000)
    parser.add_argument("--per-dir", type=int, default=20)
    parser.add_argument("--fanout", type=int, default=8)
    parser.add_argument("--names", type=int, default=0)
    parser.add_argument("--bytes", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    random.seed(args.seed)
    distinct = args.names or max(1, args.files // 3)
    extensions = [".txt", ".jpg", ".c", ".doc", ".dat", ""]
    names = ["%s_%06d%s" % (random.choice(["photo", "notes", "report", "img", "data"]), i,
                            extensions[i % len(extensions)]) for i in range(distinct)]
    content = b"x" * args.bytes

    directories = (args.files + args.per_dir - 1) // args.per_dir
    os.makedirs(args.dir, exist_ok=True)
    paths = [args.dir]
    for d in range(1, directories):
        parent = paths[(d - 1) // args.fanout]
        path = os.path.join(parent, "dir%05d" % d)
        os.mkdir(path)
        paths.append(path)

    made = 0
    for d, path in enumerate(paths):
        used = set()
        for _ in range(min(args.per_dir, args.files - made)):
            name = random.choice(names)
            while name in used:
                name = random.choice(names)
            used.add(name)
            with open(os.path.join(path, name), "wb") as f:
                if content:
                    f.write(content)
            made += 1
    print("%d files in %d directories under %s" % (made, len(paths), args.dir), file=sys.stderr)


if __name__ == "__main__":
    main()
