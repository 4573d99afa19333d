#!/bin/sh
# The folder view of a tree beside the scan before it, and its heap per file:
#   bench/folder_view.sh [DIR] [BUILD_DIR] [REPEATS]
# Without DIR, a tree of 1,000,000 files with 10,000 duplicate folders is made
# once with bench/make_folder_tree.py under /tmp/zuk-folder-bench.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/zuk-folder-bench}
build=${2:-$here/build}
repeats=${3:-3}
if [ ! -d "$dir" ]; then
  python3 "$here/bench/make_folder_tree.py" "$dir"
fi
ninja -C "$build" bench_folder_view >/dev/null
# A warm page cache for every run, the first one included.
"$build/bench_folder_view" "$dir" 1 >/dev/null
"$build/bench_folder_view" "$dir" "$repeats"
