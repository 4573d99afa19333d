#!/bin/sh
# Builds bench/scan_walk.cpp against a build directory's libraries and times the
# walk of a tree with several reader counts.
#   bench/scan_walk.sh DIR [BUILD_DIR] [READERS...]
# With no tree given, make one with bench/make_name_tree.py first.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: scan_walk.sh DIR [BUILD_DIR] [READERS...]}
build=${2:-$here/build}
shift $(( $# >= 2 ? 2 : 1 ))
readers=${*:-0 1 2 4 8}
exe=$build/bench_scan_walk
ninja -C "$build" zuk_scan >/dev/null
g++ -std=c++20 -O2 -I"$here" "$here/bench/scan_walk.cpp" -o "$exe" \
  "$build/libzuk_scan.a" "$build/libzuk_base.a" "$build/libzuk_platform.a" \
  $(pkg-config --libs ncursesw) -lpthread
for r in $readers; do "$exe" "$dir" "$r" 3; done
