#!/bin/sh
# Per-key cost of scrolling a long duplicate list: the same NAME run with few
# and with many Down and PgDn keys on standard input (no terminal), so the
# difference is the keys alone. A key must not cost more on a longer list.
#
#   bench/list_scroll.sh [ZUK_BINARY] [FILES]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zuk=${1:-$here/build/zuk}
files=${2:-200000}
tree=${TMPDIR:-/tmp}/zuk_scroll_tree_$files
[ -d "$tree" ] || python3 "$here/bench/make_name_tree.py" "$tree" --files "$files" --names 1000
keys() {  # F5, then $1 Downs and $2 PgDns, then Esc
  printf '\033[15~'
  i=0; while [ $i -lt "$1" ]; do printf '\033[B'; i=$((i + 1)); done
  i=0; while [ $i -lt "$2" ]; do printf '\033[6~'; i=$((i + 1)); done
  printf '\033'
}
run() {
  keys "$1" "$2" >"$tree.keys"
  /usr/bin/time -f "%e" "$zuk" --subst C: "$tree" <"$tree.keys" >/dev/null 2>"$tree.time"
  tail -1 "$tree.time"
}
base=$(run 0 0)
down=$(run 100000 0)
page=$(run 0 100000)
python3 - "$files" "$base" "$down" "$page" <<'PY'
import sys
files, base, down, page = int(sys.argv[1]), *map(float, sys.argv[2:])
print(f"list of {files} files: scan and group {base:.2f} s")
print(f"100000 Down keys: {(down - base) * 10:.1f} us a key")
print(f"100000 PgDn keys: {(page - base) * 10:.1f} us a key")
PY
rm -f "$tree.keys" "$tree.time"
