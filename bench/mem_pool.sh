#!/bin/sh
# Memory per file of the tables (goal: at most 48 bytes a file on average beyond
# the bytes of its name, index and duplicate list included).
#   bench/mem_pool.sh [BUILD_DIR] [FILES]
# Builds the build directory's bench_mem_pool target and adds a
# million records with 20, 10 and 5 files a directory. Creating a million real
# files to walk would take minutes and a million inodes; the tables receive the
# same records from the walk, so they are filled directly here.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
files=${2:-1000000}
exe=$build/bench_mem_pool
ninja -C "$build" bench_mem_pool >/dev/null
for per in 20 10 5; do
  /usr/bin/time -f "maximum resident set size %M KiB" "$exe" "$files" "$per"
  echo
done
