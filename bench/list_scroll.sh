#!/bin/sh
# Per-key cost of scrolling a long duplicate list: the same NAME run with few
# and with many Down and PgDn keys on standard input (no terminal), so the
# difference is the keys alone. A key must not cost more on a longer list, nor
# on the whole of a 200 x 60 terminal (--wide, its size from LINES and COLUMNS)
# than on the classic 80 x 25 screen. PgDn and PgUp take turns, so that every
# key redraws a whole page. Each figure is the median of RUNS runs of KEYS keys.
#
#   bench/list_scroll.sh [ZUK_BINARY] [FILES] [RUNS] [KEYS]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zuk=${1:-$here/build/zuk}
files=${2:-200000}
runs=${3:-5}
count=${4:-100000}
tree=${TMPDIR:-/tmp}/zuk_scroll_tree_$files
[ -d "$tree" ] || python3 "$here/bench/make_name_tree.py" "$tree" --files "$files" --names 1000
keys() {  # F5, then $1 Downs and $2 PgDns and PgUps in turn, then Esc
  printf '\033[15~'
  i=0; while [ $i -lt "$1" ]; do printf '\033[B'; i=$((i + 1)); done
  i=0; while [ $i -lt "$2" ]; do printf '\033[6~\033[5~'; i=$((i + 2)); done
  printf '\033'
}
run() {  # $1 Downs, $2 PgDns, then the extra arguments: the median elapsed time
  keys "$1" "$2" >"$tree.keys"
  shift 2
  n=0
  : >"$tree.times"
  while [ $n -lt "$runs" ]; do
    /usr/bin/time -f "%e" "$zuk" --subst C: "$tree" "$@" <"$tree.keys" >/dev/null 2>"$tree.time"
    tail -1 "$tree.time" >>"$tree.times"
    n=$((n + 1))
  done
  sort -n "$tree.times" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
base=$(run 0 0)
down=$(run "$count" 0)
page=$(run 0 "$count")
# A binary without --wide (an older build) gives the classic figures alone.
wbase=0 wdown=0 wpage=0
if "$zuk" --help 2>/dev/null | grep -q -- --wide; then
  export LINES=60 COLUMNS=200
  wbase=$(run 0 0 --wide)
  wdown=$(run "$count" 0 --wide)
  wpage=$(run 0 "$count" --wide)
  unset LINES COLUMNS
fi
python3 - "$files" "$count" "$base" "$down" "$page" "$wbase" "$wdown" "$wpage" <<'PY'
import sys
files, count = int(sys.argv[1]), int(sys.argv[2])
base, down, page, wbase, wdown, wpage = map(float, sys.argv[3:])
us = 1e6 / count
wide = wbase > 0
print(f"list of {files} files: scan and group {base:.2f} s (80 x 25)"
      + (f", {wbase:.2f} s (--wide 200 x 60)" if wide else ""))
print("                 80 x 25" + ("   --wide 200 x 60" if wide else ""))
rows = (("Down", down - base, wdown - wbase), ("PgDn/PgUp", page - base, wpage - wbase))
for name, classic, widened in rows:
    print(f"{name + ', a key':16}{classic * us:8.1f} us" + (f" {widened * us:10.1f} us" if wide else ""))
PY
rm -f "$tree.keys" "$tree.time" "$tree.times"
