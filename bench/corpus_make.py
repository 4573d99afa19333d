#!/usr/bin/env python3
"""Builds a corpus for the ALIAS benchmarks: a tree of files whose duplicate
groups are known, shaped like the cases that make a duplicate finder slow.

  corpus_make.py DIR [--preset mixed|small] [--seed N] [--scale F]

mixed: about 50,000 files: unique files of many sizes, copies under other names,
       same names with other contents, thousands of files of one size that differ
       only in their last bytes, hundreds that differ only in the middle, large
       files with copies, empty files and hard links.
small: about 300,000 small files (0 to 4 KiB) with copies and one crowded size.
home:  about 50,000 files in about 4,700 directories of ten or so each, nested as a
       home directory is (hidden folders and files among them), sizes log-normal
       from a few bytes to hundreds of MiB, copies in other folders, a backup copy
       of whole folders, and a few large sets of one size (disk images).

The tree is rebuilt from nothing (DIR must be empty or absent) and is the same for
the same preset, seed and scale. A summary is printed at the end.
"""
import argparse
import math
import os
import random
import sys

FILES_PER_DIR = 200


class Corpus:
    def __init__(self, root, seed):
        self.root = root
        self.rng = random.Random(seed)
        self.count = 0
        self.bytes = 0
        self.kinds = {}

    def _dir_for(self, index):
        # Three levels, about FILES_PER_DIR files per leaf directory.
        leaf = index // FILES_PER_DIR
        return os.path.join(self.root, "d%02d" % (leaf // 400), "e%03d" % (leaf // 20 % 20),
                            "f%03d" % (leaf % 20))

    def write(self, kind, name, data):
        directory = self._dir_for(self.count)
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        with open(path, "wb") as out:
            out.write(data)
        self.count += 1
        self.bytes += len(data)
        self.kinds[kind] = self.kinds.get(kind, 0) + 1
        return path

    def link(self, kind, name, target):
        directory = self._dir_for(self.count)
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        os.link(target, path)
        self.count += 1
        self.kinds[kind] = self.kinds.get(kind, 0) + 1
        return path

    def write_in(self, kind, directory, name, data):
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        with open(path, "wb") as out:
            out.write(data)
        self.count += 1
        self.bytes += len(data)
        self.kinds[kind] = self.kinds.get(kind, 0) + 1
        return path

    def random_bytes(self, size):
        return self.rng.randbytes(size)

    def log_size(self, low, high):
        return int(round(low * (high / low) ** self.rng.random()))


def build_mixed(c, scale):
    n = lambda count: max(1, int(count * scale))
    originals = []
    # Unique files, sizes spread from a few bytes to 256 KiB.
    for k in range(n(38000)):
        data = c.random_bytes(c.log_size(4, 256 * 1024))
        path = c.write("unique", "u%06d.dat" % k, data)
        if c.rng.random() < 0.2:
            originals.append((path, data))
    # Copies under other names, one to three each.
    for k, (path, data) in enumerate(originals):
        for copy in range(c.rng.choice((1, 1, 1, 2, 3))):
            c.write("copy", "copy%06d_%d.bin" % (k, copy), data)
    # Same names as unique files, other contents of the same size: equal names,
    # equal sizes, never equal contents.
    for k in range(n(2000)):
        size = c.log_size(16, 64 * 1024)
        c.write("same name", "u%06d.dat" % k, c.random_bytes(size))
    # Thousands of files of one size that differ only in their last bytes.
    base = c.random_bytes(65536)
    for k in range(n(3000)):
        c.write("late difference", "late%05d.log" % k, base[:-8] + k.to_bytes(8, "little"))
    # Hundreds of one size that differ only in the middle, a few of them twice.
    base = bytearray(c.random_bytes(300000))
    for k in range(n(400)):
        data = bytearray(base)
        data[150000:150004] = (k // 2 if k < 40 else k).to_bytes(4, "little")
        c.write("middle difference", "mid%05d.img" % k, bytes(data))
    # Large files: copies and near-copies.
    for k in range(max(2, n(4))):
        data = c.random_bytes(48 * 1024 * 1024)
        first = c.write("large", "large%02d.iso" % k, data)
        c.write("large copy", "large%02d_copy.iso" % k, data)
        near = bytearray(data)
        near[len(near) // 2] ^= 0xFF
        c.write("large near copy", "large%02d_near.iso" % k, bytes(near))
        if k == 0:
            c.link("hard link", "large00_link.iso", first)
    # Empty files, all one group.
    for k in range(n(300)):
        c.write("empty", "empty%04d" % k, b"")
    # Hard links of small files.
    for k in range(n(300)):
        path, _ = originals[k % len(originals)]
        c.link("hard link", "hl%05d.dat" % k, path)


def build_small(c, scale):
    n = lambda count: max(1, int(count * scale))
    originals = []
    for k in range(n(260000)):
        data = c.random_bytes(c.rng.randint(1, 4096))
        path = c.write("unique", "s%06d.txt" % k, data)
        if c.rng.random() < 0.1:
            originals.append((path, data))
    for k, (path, data) in enumerate(originals):
        c.write("copy", "c%06d.txt" % k, data)
    base = c.random_bytes(1024)
    for k in range(n(12000)):
        c.write("late difference", "l%06d.cfg" % k, base[:-4] + k.to_bytes(4, "little"))
    for k in range(n(2000)):
        c.write("empty", "e%05d" % k, b"")


HOME_WORDS = ("Documents", "Pictures", "Music", "src", "notes", "work", "old", "misc", "2019",
              "2021", "2023", "photos", "raw", "build", "cache", "data", "site", "mail", "books",
              "scans", "projects", "tmp", "export", "thumbs")


def build_home(c, scale):
    n = lambda count: max(1, int(count * scale))
    rng = c.rng
    # A tree grown one folder at a time under a random earlier one, kept shallow
    # enough to look like a home directory; one folder in ten is hidden.
    dirs, depth = [c.root], [0]
    for k in range(n(4700) - 1):
        parent = rng.randrange(len(dirs))
        while depth[parent] >= 7:
            parent = rng.randrange(len(dirs))
        word = rng.choice(HOME_WORDS)
        name = ("." if rng.random() < 0.1 else "") + "%s%d" % (word, k)
        dirs.append(os.path.join(dirs[parent], name))
        depth.append(depth[parent] + 1)
    files = []
    for k in range(n(46000)):
        size = min(int(math.exp(rng.gauss(8.3, 2.0))), 8 * 1024 * 1024)
        name = ("." if rng.random() < 0.08 else "") + "f%06d.%s" % (
            k, rng.choice(("jpg", "txt", "pdf", "c", "json", "mp3", "odt", "png")))
        path = c.write_in("file", rng.choice(dirs), name, c.random_bytes(size))
        files.append((path, size))
    # Copies elsewhere: a downloaded file saved twice, a photo in two albums.
    for k in range(n(3000)):
        path, _ = rng.choice(files)
        with open(path, "rb") as src:
            data = src.read()
        c.write_in("copy", rng.choice(dirs), "copy%05d_%s" % (k, os.path.basename(path)), data)
    # A backup of a few whole folders (their files, not their subfolders).
    for k, src_dir in enumerate(rng.sample(dirs[1:], min(len(dirs) - 1, n(40)))):
        backup = os.path.join(c.root, ".backup", "b%02d_%s" % (k, os.path.basename(src_dir)))
        if not os.path.isdir(src_dir):
            continue
        for entry in sorted(os.listdir(src_dir)):
            full = os.path.join(src_dir, entry)
            if os.path.isfile(full):
                with open(full, "rb") as src:
                    c.write_in("backup", backup, entry, src.read())
    # Large files: a few hundred MiB in all, some sets of one size.
    for k in range(max(1, n(2))):
        size = (64 + 32 * k) * 1024 * 1024
        data = c.random_bytes(size)
        for v in range(4):
            image = bytearray(data)
            if v < 3:  # three variants that differ near the end, one copy of the first
                image[-16:] = v.to_bytes(16, "little")
            else:
                image[-16:] = (0).to_bytes(16, "little")
            c.write_in("disk image", rng.choice(dirs), "disk%d_%d.img" % (k, v), bytes(image))
    for k in range(max(1, n(4))):
        c.write_in("large", rng.choice(dirs), "video%02d.mkv" % k,
                   c.random_bytes(rng.randint(20, 200) * 1024 * 1024))
    for k in range(n(400)):
        c.write_in("empty", rng.choice(dirs), ".keep%04d" % k if k % 2 else "__init__%04d.py" % k, b"")
    for d in dirs:
        os.makedirs(d, exist_ok=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dir")
    parser.add_argument("--preset", choices=("mixed", "small", "home"), default="mixed")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiply every count (for a quick try: 0.01)")
    args = parser.parse_args()
    if os.path.exists(args.dir) and os.listdir(args.dir):
        sys.exit("corpus_make: %s is not empty" % args.dir)
    os.makedirs(args.dir, exist_ok=True)
    corpus = Corpus(os.path.abspath(args.dir), args.seed)
    {"mixed": build_mixed, "small": build_small, "home": build_home}[args.preset](corpus, args.scale)
    print("%s: %d files, %.1f MiB" % (args.dir, corpus.count, corpus.bytes / 2**20))
    for kind, count in sorted(corpus.kinds.items()):
        print("  %-20s %7d" % (kind, count))


if __name__ == "__main__":
    main()
