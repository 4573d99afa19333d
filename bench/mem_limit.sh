#!/bin/sh
# Unattended runs under an address-space limit (ulimit -v). Goal: a run whose
# peak resident memory is R MiB gives its whole report under a limit of
# 2R + 24 MiB.
#
#   bench/mem_limit.sh [ZUK_BINARY]
#
# Three trees are made in a temporary directory: NAME trees of 600 and 5,000
# files (bench/make_name_tree.py) and an ALIAS corpus of about 5,000 files
# (bench/corpus_make.py --scale 0.1). Each run is measured without a limit
# (/usr/bin/time), run again under 2R + 24 MiB and its report compared with the
# first; then the smallest limit (to 1 MiB) that still gives the whole report
# is looked for, to show the margin.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zuk=${1:-$here/build/zuk}
[ -x "$zuk" ] || { echo "no ZUK binary at $zuk (build it first)" >&2; exit 1; }
zuk=$(cd "$(dirname "$zuk")" && pwd)/$(basename "$zuk")
work=$(mktemp -d "${TMPDIR:-/tmp}/zuk_mem_limit.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/out"
python3 "$here/bench/make_name_tree.py" "$work/name600" --files 600 2>/dev/null
python3 "$here/bench/make_name_tree.py" "$work/name5000" --files 5000 2>/dev/null
python3 "$here/bench/corpus_make.py" "$work/alias" --preset mixed --scale 0.1 >/dev/null

# run TREE MODE LIMIT_KIB: the run's exit code; the report is left in out/.
run() {
  rm -f "$work/out/R.TXT"
  prefix=""
  [ "$3" = 0 ] || prefix="ulimit -v $3; "
  sh -c "${prefix}exec '$zuk' --subst C: '$work/$1' --subst D: '$work/out' /d=c /m=$2 \
    /l=D:\\\\R.TXT" </dev/null >/dev/null 2>"$work/err" && return 0 || return $?
}

# whole TREE MODE LIMIT_KIB: true when the run under the limit gives the report.
whole() {
  run "$1" "$2" "$3" || return 1
  tail -n +5 "$work/out/R.TXT" | cmp -s - "$work/whole.txt"
}

printf '%-10s %-6s %6s %7s %8s %12s %8s %12s\n' tree mode files listed "R MiB" "2R+24 MiB" result \
  "lowest MiB"
for case in name600:name name5000:name alias:alias name5000:alias; do
  tree=${case%%:*}
  mode=${case##*:}
  rm -f "$work/out/R.TXT"
  /usr/bin/time -f %M -o "$work/rss" sh -c "exec '$zuk' --subst C: '$work/$tree' \
    --subst D: '$work/out' /d=c /m=$mode /l=D:\\\\R.TXT" </dev/null >/dev/null 2>&1 ||
    { echo "the run on $tree ($mode) failed without a limit" >&2; exit 1; }
  # The heading (four lines) holds the time of the run: the rest is compared.
  tail -n +5 "$work/out/R.TXT" >"$work/whole.txt"
  files=$(find "$work/$tree" -type f | wc -l)
  rows=$(grep -c '^C:' "$work/whole.txt" || true)
  rss=$(tail -n 1 "$work/rss")
  limit=$((2 * rss + 24 * 1024))
  if whole "$tree" "$mode" "$limit"; then result=whole; else result="FAILED($(head -c 60 "$work/err"))"; fi
  # Bisection over whole MiB for the smallest limit that gives the whole report.
  low=1
  high=$(((limit + 1023) / 1024))
  [ "$result" = whole ] || low=$high high=-
  while [ "$high" != - ] && [ $((high - low)) -gt 1 ]; do
    mid=$(((low + high) / 2))
    if whole "$tree" "$mode" $((mid * 1024)); then high=$mid; else low=$mid; fi
  done
  printf '%-10s %-6s %6s %7s %8.1f %12.1f %8s %12s\n' "$tree" "$mode" "$files" "$rows" \
    "$(echo "$rss / 1024" | bc -l)" "$(echo "$limit / 1024" | bc -l)" "$result" "$high"
done
