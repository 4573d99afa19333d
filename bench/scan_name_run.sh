#!/bin/sh
# A whole NAME run (scan, sort, group, report) of ZUK, unattended, against the
# floor of the same question asked with standard tools:
#   find DIR -type f -printf '%f\n' | sort | uniq -d
# Goal: ZUK within 1.5 times the floor's time.
#
#   bench/scan_name_run.sh [ZUK_BINARY] [TREE_DIR] [FILES]
#
# TREE_DIR is made with bench/make_name_tree.py when it does not exist yet
# (300000 files by default; it is kept for the next run). Uses hyperfine when it
# is installed, else the best of five timed runs.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zuk=${1:-$here/build/zuk}
tree=${2:-${TMPDIR:-/tmp}/zuk_name_tree}
files=${3:-300000}
[ -x "$zuk" ] || { echo "no ZUK binary at $zuk (build it first)" >&2; exit 1; }
zuk=$(cd "$(dirname "$zuk")" && pwd)/$(basename "$zuk")
if [ ! -d "$tree" ]; then
  python3 "$here/bench/make_name_tree.py" "$tree" --files "$files"
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/zuk_name_out.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM
# The report goes to a second drive so that it never lands in the tree scanned;
# /d=c scans the tree's drive only.
zuk_cmd="cd '$out' && rm -f '$out/NAME.TXT' && '$zuk' --subst C: '$tree' --subst D: '$out' /d=c /l=D:\\\\NAME.TXT </dev/null >/dev/null"
floor_cmd="find '$tree' -type f -printf '%f\\n' | sort | uniq -d >'$out/floor.txt'"

# Both must work before they are timed.
sh -c "$zuk_cmd" || { echo "the ZUK run failed (exit $?)" >&2; exit 1; }
[ -s "$out/NAME.TXT" ] || { echo "the ZUK run wrote no report" >&2; exit 1; }
sh -c "$floor_cmd"
echo "report: $(wc -l <"$out/NAME.TXT") lines; floor: $(wc -l <"$out/floor.txt") duplicate names"

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine --warmup 1 --runs 5 --export-json "$out/times.json" \
    -n zuk "$zuk_cmd" -n floor "$floor_cmd"
  python3 - "$out/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
zuk, floor = results["zuk"]["mean"], results["floor"]["mean"]
print("zuk %.3f s, floor %.3f s, ratio %.2f (goal <= 1.5)" % (zuk, floor, zuk / floor))
PY
else
  best() {
    b=""
    for _ in 1 2 3 4 5; do
      s=$(date +%s.%N); sh -c "$1"; e=$(date +%s.%N)
      t=$(echo "$e - $s" | bc)
      if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
    done
    echo "$b"
  }
  z=$(best "$zuk_cmd"); f=$(best "$floor_cmd")
  echo "zuk $z s, floor $f s, ratio $(echo "scale=2; $z / $f" | bc) (goal <= 1.5)"
fi
