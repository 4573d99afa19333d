#!/usr/bin/env bash
# The speed table in one run: ZUK and its peers side by side on the jobs users
# really run, each row with the commands timed. Runs are alternated (A B A B ...)
# and the median wall time of each command is shown; peak memory from
# /usr/bin/time. Cold rows drop the page cache before every run when the
# machine allows it (root: /proc/sys/vm/drop_caches), else they say "warm".
# Warm rows read their corpus again before every run, as on a shared machine
# another user may drop the page cache at any time; a run that a drop met
# (/proc/vmstat's drop_pagecache or drop_slab moved) is run again.
#
#   bench/bench_table.sh [--build DIR] [--work DIR] [--runs N]
#                        [--medium-scale F] [--small-files N] [--big-files N]
#                        [--viewer-size SIZE] [--cpus "1 2 4 8"] [--first-cpu F]
#                        [--before DIR] [--floor-corpora "medium home small"]
#                        [--only "floor alias1 alias2 jobs json name mem viewer night"]
#
# Also: ninja -C build bench-table (defaults). Corpora are made the first time
# under the work directory (default /tmp/zuk-bench-table) and kept:
#   medium   bench/corpus_make.py --preset mixed (about 56,000 files at scale 1)
#   small    bench/corpus_make.py --preset small, scaled to --small-files (300,000)
# The --cache rows in more detail (1% of the files touched, the floor): bench/hash_cache.sh.
#   names    bench/make_name_tree.py --files --big-files (1,000,000 empty files)
#   big      bench/corpus_make.py --preset small, scaled to --big-files
#   home     bench/corpus_make.py --preset home (about 50,000 files in 4,700 folders)
# The floor rows set ZUK beside bench_floor (bench/floor.cpp: the least work an
# ALIAS scan must do, plainly done) on one and more CPUs, each pair run in turn
# and the ratio taken per pair; the ratio shown is the median of those. With
# --before DIR the ZUK built in DIR (say, of the last release) takes its turn
# in each round too, and its time and ratio stand beside.
# Pinned commands run on CPUs F, F+1, ... (--first-cpu F, default 0), so that
# the timed runs can be kept off CPUs that other work uses.
# Needs hyperfine-free tools only: taskset, /usr/bin/time; jdupes for the peers.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
work=/tmp/zuk-bench-table
runs=5
medium_scale=1
small_files=300000
big_files=1000000
viewer_size=2G
only="floor alias1 alias2 jobs json name mem viewer night"
cpus="1 2 4 8"
first_cpu=0
before=""
floor_corpora="medium home small"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --medium-scale) medium_scale=$2; shift 2 ;;
    --small-files) small_files=$2; shift 2 ;;
    --big-files) big_files=$2; shift 2 ;;
    --viewer-size) viewer_size=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --first-cpu) first_cpu=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --floor-corpora) floor_corpora=$2; shift 2 ;;
    *) sed -n '2,29p' "$0" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
if [ -n "$before" ]; then
  before=$(cd "$before" && pwd)
  [ -x "$before/zuk" ] || { echo "no ZUK binary at $before/zuk" >&2; exit 2; }
fi
zuk=$build/zuk
[ -x "$zuk" ] || { echo "no ZUK binary at $zuk (build it first)" >&2; exit 2; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
# Reports and the command list go to a directory of this run's own, so that
# two runs sharing the corpora do not remove each other's reports.
out=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$out"' EXIT

can_drop=0
if [ -w /proc/sys/vm/drop_caches ]; then can_drop=1; fi
drop() { sync; echo 3 > /proc/sys/vm/drop_caches; }
# Every pinned command runs on CPUs first_cpu, first_cpu + 1, ...: on a machine
# shared with other work, --first-cpu keeps the timed runs off its CPUs.
pin() { # N: the taskset prefix for N CPUs
  if [ "$1" -eq 1 ]; then echo "taskset -c $first_cpu"; else echo "taskset -c $first_cpu-$((first_cpu + $1 - 1))"; fi
}
fits() { [ $((first_cpu + $1)) -le "$(nproc)" ]; }
fits 2 || { echo "--first-cpu $first_cpu leaves fewer than two CPUs" >&2; exit 2; }
# Warming runs on the most CPUs the floor rows use, so it stays on those given.
warm_cpus=1
for n in $cpus; do if fits "$n" && [ "$n" -gt "$warm_cpus" ]; then warm_cpus=$n; fi; done
warm() { find "$1" -type f -print0 | $(pin "$warm_cpus") xargs -0 -P "$warm_cpus" -n 512 cat > /dev/null; }
# The corpus of the row being timed, read again before each of its warm runs.
warm_dir=""
# The CPUs a row's commands run on when the commands do not pin themselves.
row_pin=""
rewarm() { if [ -n "$warm_dir" ]; then warm "$warm_dir"; fi; }
# How often the page cache and the cached inodes were dropped (by anyone) since boot.
drops() { awk '$1 ~ /^drop_(pagecache|slab)$/ { s = s $2 " " } END { print s }' /proc/vmstat; }
# timed FORMAT FILE CMD: times a warm run of CMD (/usr/bin/time -f FORMAT, the
# figures appended to FILE), its corpus read just before it; a run during which
# someone dropped the page cache was not warm, and is run again (up to 5 times).
timed() {
  local format=$1 file=$2 cmd=$3 try before
  for try in 1 2 3 4 5; do
    rm -f "$out"/*.TXT "$out"/*.JSON "$out"/*.LOG
    rewarm
    before=$(drops)
    /usr/bin/time -f "$format" -o "$file.try" $row_pin sh -c "$cmd" < /dev/null > /dev/null 2> "$file.err" ||
      { echo "FAILED: $cmd" >&2; tail -3 "$file.err" >&2; }
    if [ "$(drops)" = "$before" ] || [ -z "$warm_dir" ] || [ $try = 5 ]; then break; fi
  done
  tail -1 "$file.try" >> "$file"
}

# The corpora, made once.
scale_for() { python3 -c "print($1 / 299807)"; }  # the small preset at scale 1
corpus() {
  local name=$1 dir=$work/$1
  if [ ! -d "$dir" ]; then
    echo "(making $name under $dir ...)" >&2
    case "$name" in
      medium) python3 "$here/corpus_make.py" "$dir" --preset mixed --scale "$medium_scale" > /dev/null ;;
      small) python3 "$here/corpus_make.py" "$dir" --preset small --scale "$(scale_for "$small_files")" > /dev/null ;;
      big) python3 "$here/corpus_make.py" "$dir" --preset small --scale "$(scale_for "$big_files")" > /dev/null ;;
      home) python3 "$here/corpus_make.py" "$dir" --preset home --scale "$medium_scale" > /dev/null ;;
      names) python3 "$here/make_name_tree.py" "$dir" --files "$big_files" > /dev/null 2>&1 ;;
    esac
  fi
  (cd "$dir" && pwd -P)  # a corpus may be a link to one made before
}

# alternate COLD CMD...: runs every command `runs` times, alternated; sets
# WALL[i] (median seconds) and PEAK[i] (median KiB).
declare -a WALL PEAK
alternate() {
  local cold=$1; shift
  local tmp; tmp=$(mktemp -d)
  local n=$#
  for ((r = 0; r < runs; r++)); do
    local i=0
    for cmd in "$@"; do
      if [ "$cold" = 0 ]; then
        timed "%e %M" "$tmp/$i" "$cmd"
      else
        rm -f "$out"/*.TXT "$out"/*.JSON "$out"/*.LOG
        if [ $can_drop = 1 ]; then drop; fi
        /usr/bin/time -f "%e %M" -a -o "$tmp/$i" $row_pin sh -c "$cmd" < /dev/null > /dev/null 2> "$tmp/err$i" ||
          { echo "FAILED: $cmd" >&2; tail -3 "$tmp/err$i" >&2; }
      fi
      i=$((i + 1))
    done
  done
  WALL=(); PEAK=()
  for ((i = 0; i < n; i++)); do
    # Only the figures: a failed command adds a line of its own.
    WALL+=("$(awk '$1 ~ /^[0-9.]+$/ {print $1}' "$tmp/$i" | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}')")
    PEAK+=("$(awk '$1 ~ /^[0-9.]+$/ {print $2}' "$tmp/$i" | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}')")
  done
  rm -rf "$tmp"
}

# paired CMD... REF: runs the commands in turn `runs` times (warm); sets WALL[i]
# (medians) and PAIRED[i] (the median of the ratios CMD/REF of each round) for
# every command before the last.
declare -a PAIRED
paired() {
  local tmp; tmp=$(mktemp -d)
  local n=$#
  for ((r = 0; r < runs; r++)); do
    local i=0
    for cmd in "$@"; do
      timed "%e" "$tmp/$i" "$cmd"
      i=$((i + 1))
    done
  done
  median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }
  WALL=(); PAIRED=()
  for ((i = 0; i < n; i++)); do
    WALL+=("$(median < "$tmp/$i")")
    PAIRED+=("$(paste "$tmp/$i" "$tmp/$((n - 1))" | awk '$2 > 0 {printf "%.3f\n", $1 / $2}' | median)")
  done
  rm -rf "$tmp"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4" "$5"; }
note() { printf '    %s\n' "$@" >> "$out/commands.txt"; }

: > "$out/commands.txt"
echo "ZUK bench table: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), median of $runs alternated runs"
[ $can_drop = 1 ] || echo "(page cache cannot be dropped here: cold rows are warm)"
echo
echo "| job | ZUK | peer | ratio | goal |"
echo "|---|---|---|---|---|"

zuk_alias() {  # corpus [options...]: an unattended ALIAS run, report on D:
  local dir=$1; shift
  echo "$zuk $* --subst C: $dir --subst D: $out /d=c /m=alias '/l=D:\\Z.TXT'"
}
zuk_name() {
  local dir=$1; shift
  echo "$zuk $* --subst C: $dir --subst D: $out /d=c /m=name '/l=D:\\Z.TXT'"
}

for job in $only; do
  case "$job" in
    floor)
      floor=$build/bench_floor
      [ -x "$floor" ] || { echo "no $floor (ninja -C $build bench_floor)" >&2; continue; }
      for name in $floor_corpora; do
        dir=$(corpus "$name"); warm_dir=$dir
        files=$(find "$dir" -type f | wc -l); dirs=$(find "$dir" -type d | wc -l)
        for n in $cpus; do
          fits "$n" || continue
          z="$(pin "$n") $(zuk_alias "$dir" --overwrite)"; f="$(pin "$n") $floor --threads $n $dir"
          what="ALIAS $name $files files in $dirs folders, $n CPU$([ "$n" -eq 1 ] || echo s), warm"
          if [ -n "$before" ]; then
            b="$(pin "$n") $(zuk="$before/zuk" zuk_alias "$dir" --overwrite)"
            paired "$b" "$z" "$f"
            row "$what" "${WALL[1]} s (before ${WALL[0]} s)" "floor ${WALL[2]} s" \
              "${PAIRED[1]} (before ${PAIRED[0]})" "<= 1.25"
            note "floor: before: $b"
          else
            paired "$z" "$f"
            row "$what" "${WALL[0]} s" "floor ${WALL[1]} s" "${PAIRED[0]}" "<= 1.25"
          fi
          note "floor: $z" "floor: $f"
        done
      done ;;
    alias1)
      dir=$(corpus medium); warm_dir=$dir
      z="$(pin 2) $(zuk_alias "$dir")"; j="$(pin 2) jdupes -r -q -H -z $dir"
      alternate 0 "$z" "$j"
      row "ALIAS medium $(find "$dir" -type f | wc -l) files, \`$(pin 2)\`, warm" "${WALL[0]} s" \
        "jdupes ${WALL[1]} s" "$(ratio "${WALL[0]}" "${WALL[1]}")" "<= 0.5"
      note "alias1: $z" "alias1: $j" ;;
    jobs)
      dir=$(corpus medium); warm_dir=$dir
      z="$(pin 2) $(zuk_alias "$dir")"; z1="$(pin 2) $(zuk_alias "$dir" --jobs=1)"
      alternate 0 "$z1" "$z"
      row "ALIAS medium \`--jobs=1\` beside the default, \`$(pin 2)\`" "${WALL[0]} s" \
        "default ${WALL[1]} s" "$(ratio "${WALL[0]}" "${WALL[1]}")" "-"
      note "jobs: $z1" "jobs: $z" ;;
    json)
      dir=$(corpus medium); warm_dir=$dir
      z=$(zuk_alias "$dir"); zj=$(zuk_alias "$dir" --report-format=json); zj=${zj/Z.TXT/Z.JSON}
      alternate 0 "$zj" "$z"
      row "ALIAS medium \`--report-format=json\` beside the text report, warm" "${WALL[0]} s" \
        "text ${WALL[1]} s" "$(ratio "${WALL[0]}" "${WALL[1]}")" "<= 1.10"
      note "json: $zj" "json: $z" ;;
    alias2)
      dir=$(corpus small); warm_dir=$dir
      z="$(pin 1) $(zuk_alias "$dir")"; j="$(pin 1) jdupes -r -q -H -z $dir"
      alternate 0 "$z" "$j"
      row "ALIAS $(find "$dir" -type f | wc -l) files, \`$(pin 1)\`, warm" "${WALL[0]} s" \
        "jdupes ${WALL[1]} s" "$(ratio "${WALL[0]}" "${WALL[1]}")" "<= 0.7"
      note "alias2: $z" "alias2: $j" ;;
    name)
      dir=$(corpus names); warm_dir=$dir
      z=$(zuk_name "$dir"); f="find $dir -type f -printf '%f\\n' | sort | uniq -d > $out/floor.txt"
      row_pin=$(pin "$warm_cpus")
      alternate 0 "$z" "$f"
      row_pin=""
      row "NAME $(find "$dir" -type f | wc -l) files, \`$(pin "$warm_cpus")\`, warm" "${WALL[0]} s" \
        "\`find -printf '%f\\n' | sort | uniq -d\` ${WALL[1]} s" "$(ratio "${WALL[0]}" "${WALL[1]}")" "<= 0.9"
      note "name: $(pin "$warm_cpus") $z" "name: $(pin "$warm_cpus") sh -c \"$f\"" ;;
    mem)
      names=$(corpus names); big=$(corpus big); warm_dir=""; warm "$big"
      tiny=$work/tiny; mkdir -p "$tiny"; echo a > "$tiny/a"; echo a > "$tiny/b"
      # Without jdupes its place is taken by a command that does nothing.
      jd="jdupes -r -q -H -z $big"; command -v jdupes > /dev/null || jd=true
      row_pin=$(pin "$warm_cpus")
      alternate 0 "$(zuk_alias "$tiny")" "$(zuk_alias "$big")" "$(zuk_name "$names")" "$jd" \
        "$(zuk_alias "$names")"
      row_pin=""
      base=${PEAK[0]}
      nb=$(find "$big" -type f | wc -l); nn=$(find "$names" -type f | wc -l)
      # Each mode beside the names of its own corpus: bytes per file beyond its name.
      avg_of() { find "$1" -type f -printf '%f\n' | awk '{ s += length($0) } END { printf "%.1f", s / NR }'; }
      aa=$(avg_of "$big"); an=$(avg_of "$names")
      pa=$(awk -v p="${PEAK[1]}" -v b="$base" -v n="$nb" 'BEGIN { printf "%.0f", (p - b) * 1024 / n }')
      pn=$(awk -v p="${PEAK[2]}" -v b="$base" -v n="$nn" 'BEGIN { printf "%.0f", (p - b) * 1024 / n }')
      pj=$(awk -v p="${PEAK[3]}" -v n="$nb" 'BEGIN { printf "%.0f B", p * 1024 / n }')
      [ "$jd" = true ] && pj="not installed"
      ba=$(awk -v p="$pa" -v a="$aa" 'BEGIN { printf "%.0f", p - a }')
      bn=$(awk -v p="$pn" -v a="$an" 'BEGIN { printf "%.0f", p - a }')
      row "peak memory per file, ALIAS $nb files (names average $aa B) / NAME $nn files (names average $an B)" \
        "$pa / $pn B, beyond the name $ba / $bn B" "jdupes $pj" "-" "<= 48 B + name"
      # The names corpus by contents: a million empty files, one size class.
      pe=$(awk -v p="${PEAK[4]}" -v b="$base" -v n="$nn" 'BEGIN { printf "%.0f", (p - b) * 1024 / n }')
      be=$(awk -v p="$pe" -v a="$an" 'BEGIN { printf "%.0f", p - a }')
      row "peak memory per file, ALIAS $nn files of one size (empty)" "$pe B, beyond the name $be B" \
        "-" "-" "<= 64 B"
      note "mem: (peak - peak of a 2-file run) / files, \`$(pin "$warm_cpus")\`; ALIAS: $(zuk_alias "$big")" \
        "mem: NAME: $(zuk_name "$names")" "mem: jdupes -r -q -H -z $big" \
        "mem: ALIAS of one size: $(zuk_alias "$names")" ;;
    viewer)
      tests=$build/tests/test_viewer
      if [ ! -x "$tests" ]; then row "viewer End" "-" "-" "-" "(build with ZUK_TESTS=ON)"; continue; fi
      text=$work/big.txt
      if [ ! -f "$text" ]; then
        yes 'The quick brown fox jumps over the lazy dog; a line of a big log file.' |
          head -c "$viewer_size" > "$text"
      fi
      warm_dir=""; cat "$text" > /dev/null
      v="ZUK_VIEWER_BENCH_FILE=$text ZUK_VIEWER_BENCH_MODE=viewer $tests --gtest_also_run_disabled_tests --gtest_filter=ViewerBench.DISABLED_EndOnBigFile"
      c="cat $text > /dev/null"
      alternate 0 "$v" "$c"
      row "viewer End on a $viewer_size text file, warm" "${WALL[0]} s" "\`cat > /dev/null\` ${WALL[1]} s" \
        "$(ratio "${WALL[0]}" "${WALL[1]}")" "<= 1.5"
      note "viewer: $v" "viewer: $c" ;;
    night)
      dir=$(corpus big); warm_dir=""
      cache=$out/night.sqlite
      first="rm -f $cache $cache-wal $cache-shm; $(zuk_alias "$dir" "--cache=$cache")"
      second=$(zuk_alias "$dir" "--cache=$cache")
      plain=$(zuk_alias "$dir")
      # The first night must be timed on an empty cache, the second on the
      # first's: taken in that order, each pair alternated with a run without.
      alternate 1 "$first" "$second" "$plain"
      # Each night beside a run without the cache: what turning it on saves
      # from the second night on, and what the first night costs.
      files=$(find "$dir" -type f | wc -l)
      row "ALIAS second night with \`--cache\`, unchanged $files-file tree, cold" "${WALL[1]} s" \
        "no cache ${WALL[2]} s" "$(ratio "${WALL[1]}" "${WALL[2]}")" "<= 0.4"
      row "ALIAS first night with \`--cache\` (no cache file yet), $files files, cold" "${WALL[0]} s" \
        "no cache ${WALL[2]} s" "$(ratio "${WALL[0]}" "${WALL[2]}")" "<= 1.15"
      note "night: first: $first" "night: second: $second" "night: no cache: $plain" ;;
  esac
done
echo
echo "Commands (drop_caches before every run of a cold row: $([ $can_drop = 1 ] && echo yes || echo no)):"
cat "$out/commands.txt"
