#!/usr/bin/env bash
# ALIAS mode against the duplicate finders users know, on the same corpus with a
# warm cache: checks that they all find the same groups and prints wall time, CPU
# time and peak memory, with ratios to ZUK, and the floors: a parallel walk that
# stats every file, and one read of every byte that must be read (every file of
# a duplicate group, whole).
#
#   bench/alias_compare.sh [--preset mixed|small|all] [--work DIR] [--zuk BIN]
#                          [--runs N] [--only "zuk jdupes ..."]
#
# Corpora are made by bench/corpus_make.py under the work directory (default
# /tmp/zuk-alias-bench) the first time. Tools that are not installed are skipped
# (Debian: apt-get install jdupes rmlint fdupes rdfind duff).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
preset=all
work=/tmp/zuk-alias-bench
zuk=${ZUK_BIN:-$here/../build/zuk}
runs=3
only="zuk jdupes fdupes rdfind duff rmlint"
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --zuk) zuk=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--preset mixed|small|all] [--work DIR] [--zuk BIN] [--runs N] [--only LIST]" >&2
       exit 2 ;;
  esac
done
[ -x "$zuk" ] || { echo "no ZUK binary at $zuk (build it, or pass --zuk)" >&2; exit 2; }
zuk=$(cd "$(dirname "$zuk")" && pwd)/$(basename "$zuk")
cores=$(nproc)
groups="python3 $here/alias_groups.py"

# Runs a command `runs` times; keeps the run with the median wall time.
# Sets: wall user sys peak (MiB).
measure() {
  local out=$1; shift
  local results=()
  for ((r = 0; r < runs; r++)); do
    "$@" > "$out.stdout" 2> "$out.stderr" || true
    results+=("$(tail -n 1 "$out.time")")
  done
  local median
  median=$(printf '%s\n' "${results[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  read -r wall user sys peak <<< "$median"
  peak=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
}

# The command under /usr/bin/time, its figures appended to $out.time.
timed() {
  local out=$1; shift
  /usr/bin/time -f "%e %U %S %M" -a -o "$out.time" "$@"
}

run_zuk() {
  local out=$1 corpus=$2
  rm -f "$out.dir/ZUK.TXT"
  (cd "$corpus" && timed "$out" "$zuk" --subst C: "$corpus" --subst D: "$out.dir" /m=alias \
     '/l=D:\ZUK.TXT' < /dev/null)
}
run_jdupes() { timed "$1" jdupes -r -q -H -z "$2" > "$1.groups"; }
run_fdupes() { timed "$1" fdupes -r -q -H "$2" > "$1.groups"; }
run_rdfind() {
  rm -f "$1.groups"
  timed "$1" rdfind -ignoreempty false -minsize 0 -removeidentinode false -dryrun true \
    -outputname "$1.groups" "$2" > /dev/null
}
run_duff() { timed "$1" duff -r -q -f -- "$2" > "$1.groups"; }
run_rmlint() {
  (cd "$1.dir" && timed "$1" rmlint -T df -o fdupes:"$1.groups" "$2" > /dev/null)
}

format_of() {
  case "$1" in
    zuk) echo zuk ;; rdfind) echo rdfind ;; duff) echo duff ;; *) echo fdupes ;;
  esac
}

# Floors: every file stat'ed by a parallel walk; every byte of the duplicate
# groups read once and the first block of every other file that shares its size
# with another, in parallel.
floor_walk() {
  local corpus=$1
  find "$corpus" -mindepth 2 -maxdepth 2 -type d -print0 |
    xargs -0 -P "$cores" -n 4 sh -c 'find "$@" -type f -printf "%s %i\n"' sh > /dev/null
}
floor_read() {
  xargs -0 -P "$cores" -n 1024 cat < "$1" > /dev/null &
  xargs -0 -P "$cores" -n 1024 head -q -c 4096 < "$2" > /dev/null
  wait
}

bench_corpus() {
  local name=$1 corpus=$work/$1
  if [ ! -d "$corpus" ]; then
    python3 "$here/corpus_make.py" "$corpus" --preset "$name"
  fi
  corpus=$(cd "$corpus" && pwd -P)
  local files
  files=$(find "$corpus" -type f | wc -l)
  echo
  echo "== corpus $name: $files files, $(du -sh "$corpus" | cut -f1), $cores cores, median of $runs runs"
  # Warm cache: every byte read once before anything is timed.
  find "$corpus" -type f -print0 | xargs -0 -P "$cores" -n 256 cat > /dev/null
  local tmp=$work/results-$name
  rm -rf "$tmp"; mkdir -p "$tmp"
  declare -A W U S P AGREE
  for tool in $only; do
    if [ "$tool" != zuk ] && ! command -v "$tool" > /dev/null; then
      echo "  $tool: not installed, skipped"; continue
    fi
    local out=$tmp/$tool
    mkdir -p "$out.dir"; : > "$out.time"
    measure "$out" "run_$tool" "$out" "$corpus"
    W[$tool]=$wall; U[$tool]=$user; S[$tool]=$sys; P[$tool]=$peak
    local listing=$out.groups
    [ "$tool" = zuk ] && listing=$out.dir/ZUK.TXT
    if [ -f "$listing" ]; then
      $groups "$(format_of "$tool")" "$listing" "$corpus" > "$out.json"
    else
      echo "[]" > "$out.json"
    fi
  done
  for tool in $only; do
    [ -n "${W[$tool]:-}" ] || continue
    if [ "$tool" = zuk ]; then AGREE[$tool]="-"; continue; fi
    local flag=""
    [ "$tool" = rmlint ] && flag=--no-empty  # rmlint never pairs empty files
    if $groups compare "$tmp/zuk.json" "$tmp/$tool.json" $flag 2> "$tmp/$tool.diff"; then
      AGREE[$tool]=yes
    else
      AGREE[$tool]=NO; sed 's/^/    /' "$tmp/$tool.diff"
    fi
  done
  $groups files "$tmp/zuk.dir/ZUK.TXT" "$corpus" > "$tmp/dupfiles"
  $groups heads "$tmp/zuk.dir/ZUK.TXT" "$corpus" > "$tmp/headfiles"
  : > "$tmp/walk.time"; : > "$tmp/read.time"
  measure "$tmp/walk" timed "$tmp/walk" bash -c "$(declare -f floor_walk); cores=$cores; floor_walk '$corpus'"
  local walk=$wall
  measure "$tmp/read" timed "$tmp/read" bash -c "$(declare -f floor_read); cores=$cores; floor_read '$tmp/dupfiles' '$tmp/headfiles'"
  local readf=$wall
  printf "  %-8s %8s %8s %8s %9s %8s %8s %7s\n" tool wall-s user-s sys-s peak-MiB wall/zuk mem/zuk groups
  for tool in $only; do
    [ -n "${W[$tool]:-}" ] || continue
    printf "  %-8s %8s %8s %8s %9s %8s %8s %7s\n" "$tool" "${W[$tool]}" "${U[$tool]}" "${S[$tool]}" \
      "${P[$tool]}" "$(awk -v a="${W[$tool]}" -v b="${W[zuk]}" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="${P[$tool]}" -v b="${P[zuk]}" 'BEGIN { printf "%.2f", a / b }')" "${AGREE[$tool]}"
  done
  echo "  zuk groups: $(tr -cd '\0' < "$tmp/dupfiles" | wc -c) files" \
       "in $(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))))" "$tmp/zuk.json") groups"
  awk -v w="$walk" -v r="$readf" -v z="${W[zuk]}" 'BEGIN {
    printf "  floors: walk+stat %.2f s, reads that must be made %.2f s, sum %.2f s; zuk / sum = %.2f\n",
      w, r, w + r, z / (w + r) }'
}

case "$preset" in
  all) bench_corpus mixed; bench_corpus small ;;
  mixed|small) bench_corpus "$preset" ;;
  *) echo "unknown preset $preset" >&2; exit 2 ;;
esac
