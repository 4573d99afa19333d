#!/bin/sh
# Memory per file of the tables (goal: at most 48 bytes a file on average beyond
# the bytes of its name, index and duplicate list included).
#   bench/mem_pool.sh [BUILD_DIR] [FILES]
# Builds bench/mem_pool.cpp against the build directory's libraries and adds a
# million records with 20, 10 and 5 files a directory. Creating a million real
# files to walk would take minutes and a million inodes; the tables receive the
# same records from the walk, so they are filled directly here.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
files=${2:-1000000}
exe=$build/bench_mem_pool
ninja -C "$build" zuk_scan >/dev/null
g++ -std=c++20 -O2 -I"$here" "$here/bench/mem_pool.cpp" -o "$exe" \
  "$build/libzuk_scan.a" "$build/libzuk_base.a" "$build/libzuk_platform.a" \
  $(pkg-config --libs ncursesw) -lpthread
for per in 20 10 5; do
  /usr/bin/time -f "maximum resident set size %M KiB" "$exe" "$files" "$per"
  echo
done
