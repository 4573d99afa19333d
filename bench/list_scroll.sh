#!/bin/sh
# Per-key cost of scrolling a long duplicate list: the same NAME run with few
# and with many Down and PgDn keys on standard input (no terminal), so the
# difference is the keys alone. A key must not cost more on a longer list, nor
# on the whole of a 200 x 60 terminal (--wide, its size from LINES and COLUMNS)
# than on the classic 80 x 25 screen. PgDn and PgUp take turns, so that every
# key redraws a whole page. Each figure is the median of RUNS runs of KEYS keys.
#
#   bench/list_scroll.sh [ZUK_BINARY] [FILES] [RUNS] [KEYS]
#   BEFORE=OTHER_ZUK bench/list_scroll.sh ...   the figures of another build too
#
# The runs of every kind take turns (one of each, then the next round), so that
# a change in the machine's load meanwhile falls on all figures alike; with
# BEFORE, its figures come from the same rounds, beside this build's.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zuk=${1:-$here/build/zuk}
files=${2:-200000}
runs=${3:-5}
count=${4:-100000}
before=${BEFORE:-}
tree=${TMPDIR:-/tmp}/zuk_scroll_tree_$files
[ -d "$tree" ] || python3 "$here/bench/make_name_tree.py" "$tree" --files "$files" --names 1000
keys() {  # F5, then $1 Downs and $2 PgDns and PgUps in turn, then Esc
  printf '\033[15~'
  i=0; while [ $i -lt "$1" ]; do printf '\033[B'; i=$((i + 1)); done
  i=0; while [ $i -lt "$2" ]; do printf '\033[6~\033[5~'; i=$((i + 2)); done
  printf '\033'
}
keys 0 0 >"$tree.base.keys"
keys "$count" 0 >"$tree.down.keys"
keys 0 "$count" >"$tree.page.keys"
# A binary without --wide (an older build) gives the classic figures alone.
wide() { "$1" --help 2>/dev/null | grep -q -- --wide; }
once() {  # $1 binary, $2 keys, $3 "wide" or "classic", $4 its label: notes the times
  if [ "$3" = wide ]; then
    LINES=60 COLUMNS=200 /usr/bin/time -f "%e %U" "$1" --subst C: "$tree" --wide \
      <"$tree.$2.keys" >/dev/null 2>"$tree.time"
  else
    /usr/bin/time -f "%e %U" "$1" --subst C: "$tree" <"$tree.$2.keys" >/dev/null 2>"$tree.time"
  fi
  echo "$4 $3 $2 $(tail -1 "$tree.time")" >>"$tree.times"
}
# One untimed scan first, so that every timed one finds the tree in the caches.
"$zuk" --subst C: "$tree" <"$tree.base.keys" >/dev/null 2>&1 || true
: >"$tree.times"
n=0
while [ $n -lt "$runs" ]; do
  for layout in classic wide; do
    for kind in base down page; do
      if [ -n "$before" ] && { [ $layout = classic ] || wide "$before"; }; then
        once "$before" $kind $layout before
      fi
      if [ $layout = classic ] || wide "$zuk"; then once "$zuk" $kind $layout this; fi
    done
  done
  n=$((n + 1))
done
python3 - "$files" "$count" "$tree.times" <<'PY'
import statistics, sys
files, count = int(sys.argv[1]), int(sys.argv[2])
times = {}
for line in open(sys.argv[3]):
    build, layout, kind, elapsed, user = line.split()
    times.setdefault((build, layout, kind), []).append((float(elapsed), float(user)))
builds = [b for b in ("before", "this") if (b, "classic", "base") in times]
columns = [(b, l) for b in builds for l in ("classic", "wide") if (b, l, "base") in times]
def median(key, which):
    return statistics.median_low(t[which] for t in times[key])
def title(build, layout):
    text = "80 x 25" if layout == "classic" else "--wide 200 x 60"
    return f"{build}: {text}" if len(builds) > 1 and layout == "classic" else text
print(f"list of {files} files, {count} keys, medians of {len(times[columns[0] + ('base',)])} runs;"
      " scan and group " + ", ".join(f"{median(c + ('base',), 0):.2f} s" for c in columns))
# The keys make no system calls: their user time is their cost, while the
# scan's system time follows the state of the kernel's caches.
for which, heading in ((0, "elapsed"), (1, "user time")):
    print(f"{heading:16}" + "".join(f"{title(*c):>18}" for c in columns))
    for name, kind in (("Down", "down"), ("PgDn/PgUp", "page")):
        cells = [(median(c + (kind,), which) - median(c + ("base",), which)) * 1e6 / count
                 for c in columns]
        print(f"{name + ', a key':16}" + "".join(f"{v:15.1f} us" for v in cells))
PY
rm -f "$tree.base.keys" "$tree.down.keys" "$tree.page.keys" "$tree.time" "$tree.times"
