#!/usr/bin/env bash
# What the machine-readable report costs: an unattended ALIAS run of ZUK on the
# medium corpus (bench/corpus_make.py --preset mixed, about 56,000 files) writing
# the default text report, then the same run with --report-format=json and with
# --report-format=csv. Goal: json within 1.10 times the text run's time.
#
#   bench/report_format.sh [--work DIR] [--zuk BIN] [--runs N]
#
# The corpus is made under the work directory (default /tmp/zuk-alias-bench, the
# one bench/alias_compare.sh uses) the first time; the cache is warmed before
# timing. Needs hyperfine (Debian: apt-get install hyperfine).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/zuk-alias-bench
zuk=${ZUK_BIN:-$here/../build/zuk}
runs=10
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work=$2; shift 2 ;;
    --zuk) zuk=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--work DIR] [--zuk BIN] [--runs N]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
[ -x "$zuk" ] || { echo "no ZUK binary at $zuk (build it, or pass --zuk)" >&2; exit 2; }
zuk=$(cd "$(dirname "$zuk")" && pwd)/$(basename "$zuk")
corpus=$work/mixed
[ -d "$corpus" ] || python3 "$here/corpus_make.py" "$corpus" --preset mixed
corpus=$(cd "$corpus" && pwd -P)
out=$(mktemp -d "${TMPDIR:-/tmp}/zuk_report_format.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM
find "$corpus" -type f -print0 | xargs -0 -P "$(nproc)" -n 256 cat > /dev/null

# The report goes to a second drive, so it never lands in the tree scanned.
run() {
  echo "cd '$out' && rm -f '$out/R.$1' && '$zuk' --subst C: '$corpus' --subst D: '$out' /d=c" \
       "/m=alias $2 '/l=D:\\R.$1' </dev/null >/dev/null"
}
text=$(run TXT "")
json=$(run JSON --report-format=json)
csv=$(run CSV --report-format=csv)
for command in "$text" "$json" "$csv"; do
  sh -c "$command" || { echo "a ZUK run failed: $command" >&2; exit 1; }
done
jq -e '.summary.files > 0' "$out/R.JSON" > /dev/null || { echo "the JSON report does not parse" >&2; exit 1; }
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1);" \
     "report rows: text $(($(wc -l < "$out/R.TXT") - 8)), csv $(($(wc -l < "$out/R.CSV") - 1));" \
     "sizes: text $(stat -c %s "$out/R.TXT"), json $(stat -c %s "$out/R.JSON"), csv $(stat -c %s "$out/R.CSV") bytes"

hyperfine --warmup 2 --runs "$runs" --export-json "$out/times.json" \
  -n text "$text" -n json "$json" -n csv "$csv"
python3 - "$out/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for form in ("json", "csv"):
    print("hyperfine: %s mean %.3f s / text %.3f s = %.3f, min %.3f s / %.3f s = %.3f" % (
        form, r[form]["mean"], r["text"]["mean"], r[form]["mean"] / r["text"]["mean"],
        r[form]["min"], r["text"]["min"], r[form]["min"] / r["text"]["min"]))
PY
# On a shared machine the load drifts between hyperfine's blocks of runs: the
# same three runs again, taken in turn, and the median of each pair's ratio.
python3 - "$runs" "$text" "$json" "$csv" <<'PY'
import statistics, subprocess, sys, time
runs, commands = int(sys.argv[1]), dict(zip(("text", "json", "csv"), sys.argv[2:]))
times = {name: [] for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(["sh", "-c", command], check=True)
        times[name].append(time.perf_counter() - start)
for form in ("json", "csv"):
    ratios = [f / t for f, t in zip(times[form], times["text"])]
    print("in turn: %s median %.3f s, text median %.3f s, median ratio %.3f (goal <= 1.10)" % (
        form, statistics.median(times[form]), statistics.median(times["text"]),
        statistics.median(ratios)))
PY
