#!/bin/sh
# Builds the bench_scan_walk target of a build directory and times the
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
ninja -C "$build" bench_scan_walk >/dev/null
for r in $readers; do "$exe" "$dir" "$r" 3; done
