#!/usr/bin/env bash
# What --cache costs and saves, cold, beside a run without it, on trees of small
# files: the first night (an empty cache), the second on the unchanged tree, and
# a night after 1% of the files were touched (their times changed: read again).
# Each run is one hyperfine measurement after the page cache is dropped (root:
# /proc/sys/vm/drop_caches; else the rows say "warm"); the commands are taken in
# turn, round after round, and the medians compared. Also the floor of the
# second night: a parallel walk that stats every file plus one read of every
# file that is in a group, each timed cold. With --before DIR the ZUK built in
# DIR (say, of the unchanged main) takes its turn in each round too, with a
# cache file of its own, and its row stands above.
#
#   bench/hash_cache.sh [--build DIR] [--before DIR] [--work DIR] [--runs N]
#                       [--files "300000 1000000"]
#
# Corpora (bench/corpus_make.py --preset small, scaled) are made under the work
# directory (default /tmp/zuk-bench-cache) the first time and kept; the touched
# night changes the times of files there, never their bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
before=""
work=/tmp/zuk-bench-cache
runs=5
sizes="300000 1000000"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --files) sizes=$2; shift 2 ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
# The builds timed, "before" first: name and binary.
names=() zuks=()
[ -n "$before" ] && names+=(before) && zuks+=("$(cd "$before" && pwd)/zuk")
names+=(after) && zuks+=("$(cd "$build" && pwd)/zuk")
[ ${#zuks[@]} -gt 1 ] || names=("")
for zuk in "${zuks[@]}"; do
  [ -x "$zuk" ] || { echo "no ZUK binary at $zuk (build it first)" >&2; exit 2; }
done
zuk=${zuks[-1]}
command -v hyperfine > /dev/null || { echo "hyperfine is not installed (apt install hyperfine)" >&2; exit 2; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
out=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$out"' EXIT
cores=$(nproc)

can_drop=0
[ -w /proc/sys/vm/drop_caches ] && can_drop=1
drop="sync; echo 3 > /proc/sys/vm/drop_caches"
[ $can_drop = 1 ] || drop=true

# timed NAME PREPARE COMMAND: one cold hyperfine run, its seconds appended to NAME.
timed() {
  hyperfine --runs 1 --shell bash --style none --prepare "$2; $drop" \
    --export-json "$out/one.json" "$3" > /dev/null 2> "$out/err" ||
    { echo "FAILED: $3" >&2; tail -3 "$out/err" >&2; }
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['mean'])" \
    "$out/one.json" >> "$out/$1"
}
median() { sort -n "$out/$1" | awk '{a[NR]=$0} END {printf "%.2f", a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "ZUK --cache, cold: $(date -u '+%Y-%m-%d %H:%M UTC'), $cores CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), median of $runs rounds"
[ $can_drop = 1 ] || echo "(page cache cannot be dropped here: the rows are warm)"
echo
echo "| files | no cache | first night | second night | 1% touched | floor of the second night |"
echo "|---|---|---|---|---|---|"
for files in $sizes; do
  dir=$work/small-$files
  if [ ! -d "$dir" ]; then
    echo "(making $dir ...)" >&2
    python3 "$here/corpus_make.py" "$dir" --preset small --scale "$(python3 -c "print($files / 299807)")" > /dev/null
  fi
  dir=$(cd "$dir" && pwd -P)  # a corpus may be a link to one made before
  args="--subst C: $dir --subst D: $out /d=c /m=alias"
  fresh="rm -f $out/Z.TXT"
  # The same 1% of the files each round, their times set anew before the night.
  find "$dir" -type f -size +0 | awk 'NR % 100 == 7' | tr '\n' '\0' > "$out/touch.list"
  touch="$fresh; xargs -0 touch < $out/touch.list"
  # Every file of a group, from the report of a run without the cache.
  rm -f "$out/Z.JSON"
  $zuk $args --report-format=json '/l=D:\Z.JSON' < /dev/null > /dev/null 2>&1
  python3 -c "
import json, sys
for line in open(sys.argv[1]):
    for g in json.loads(line)['groups']:
        for f in g['files']:
            sys.stdout.write(f['path'] + '\0')" "$out/Z.JSON" > "$out/grouped.list"
  rm -f "$out"/plain.* "$out"/first.* "$out"/second.* "$out"/touched.* "$out"/walk "$out"/read
  for ((r = 0; r < runs; r++)); do
    for b in "${!zuks[@]}"; do
      base="${zuks[$b]} $args '/l=D:\\Z.TXT'"
      cache=$out/hashes.$b.sqlite
      empty="$fresh; rm -f $cache $cache-wal $cache-shm"
      timed "plain.$b" "$fresh" "$base"
      timed "first.$b" "$empty" "$base --cache=$cache"
      timed "second.$b" "$fresh" "$base --cache=$cache"
      timed "touched.$b" "$touch" "$base --cache=$cache"
    done
    timed walk true "find $dir -mindepth 2 -maxdepth 2 -type d -print0 | xargs -0 -P $cores -n 4 sh -c 'find \"\$@\" -type f -printf \"%s %i\\n\"' sh > /dev/null"
    timed read true "xargs -0 -P $cores -n 1024 cat < $out/grouped.list > /dev/null"
  done
  floor=$(awk -v a="$(median walk)" -v b="$(median read)" 'BEGIN { printf "%.2f", a + b }')
  count=$(find "$dir" -type f | wc -l)
  for b in "${!zuks[@]}"; do
    p=$(median "plain.$b"); f=$(median "first.$b"); s=$(median "second.$b"); t=$(median "touched.$b")
    echo "| $count${names[$b]:+ ${names[$b]}} | $p s | $f s ($(ratio "$f" "$p") x; goal <= 1.15) |" \
      "$s s ($(ratio "$s" "$p") x; goal <= 0.4) | $t s ($(ratio "$t" "$p") x) |" \
      "walk $(median walk) s + reads of $(tr -cd '\0' < "$out/grouped.list" | wc -c) grouped files $(median read) s = $floor s; second night / floor = $(ratio "$s" "$floor") |"
  done
done
echo
echo "Commands (cold: $([ $can_drop = 1 ] && echo "drop_caches before each" || echo no)):"
for b in "${!zuks[@]}"; do echo "    ZUK${names[$b]:+ ${names[$b]}}: ${zuks[$b]}"; done
echo "    no cache:   ZUK --subst C: DIR --subst D: OUT /d=c /m=alias /l=D:\\Z.TXT"
echo "    first:      (cache removed) the same with --cache=FILE"
echo "    second:     the same again, on the cache of the first"
echo "    1% touched: touch of every 100th non-empty file, then the same"
