#!/bin/sh
# End in the viewer on a big file: through plain text each byte is read once, in
# reads of 192 KiB, so End should take little more than `cat` with constant memory
# (the chunk walk it stands for reads 12288 bytes to move 6144).
#
#   bench/viewer_end.sh [BUILD_DIR] [SIZE]    (defaults: build, 2G)
#   SPARSE=1 bench/viewer_end.sh ...          a sparse file of zeros instead of text
#   TEXT=crlf bench/viewer_end.sh ...         text lines ending in CR LF
#   TEXT=long bench/viewer_end.sh ...         text lines of 630 bytes (cut in 256-byte pieces)
#   KEEP=1                                    keep the big file in $BENCH_DIR
#
# Runs the disabled bench case of test_viewer (in-process: the pager alone, then the
# whole viewer with End and Esc) under /usr/bin/time, next to `cat` reading the file
# once, `dd` reading it twice as the chunk walk would, and a 1 MB file for the
# memory comparison.
set -eu
BUILD=${1:-build}
SIZE=${2:-2G}
TESTS="$BUILD/tests/test_viewer"
[ -x "$TESTS" ] || { echo "build $TESTS first (ninja -C $BUILD test_viewer)" >&2; exit 1; }
BENCH_DIR=${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/zuk_viewer_bench.XXXXXX")}
TEXT=${TEXT:-lf}
BIG="$BENCH_DIR/big-$TEXT.txt"
SMALL="$BENCH_DIR/small.txt"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$BENCH_DIR"; }
trap cleanup EXIT

if [ ! -f "$BIG" ]; then
  if [ "${SPARSE:-0}" = 1 ]; then
    truncate -s "$SIZE" "$BIG"
  else
    line='The quick brown fox jumps over the lazy dog; a line of a big log file.'
    case "$TEXT" in
      lf) yes "$line" ;;
      crlf) yes "$line" | sed 's/$/\r/' ;;
      long) yes "$(printf 'a long line of words %.0s' $(seq 1 30))" ;;
      *) echo "TEXT is lf, crlf or long" >&2; exit 2 ;;
    esac | head -c "$SIZE" > "$BIG"
  fi
fi
yes 'The quick brown fox jumps over the lazy dog; a line of a big log file.' |
  head -c 1M > "$SMALL"
ls -l "$BIG" "$SMALL"
cat "$BIG" > /dev/null  # warm the page cache, as a second End would find it

run() {  # label file mode
  printf '%-32s' "$1"
  ZUK_VIEWER_BENCH_FILE="$2" ZUK_VIEWER_BENCH_MODE="$3" /usr/bin/time -f '%e s wall, %U s user, %M KB max RSS' \
    "$TESTS" --gtest_also_run_disabled_tests --gtest_filter='ViewerBench.DISABLED_EndOnBigFile' \
    2>&1 >/dev/null | tail -1
}
printf '%-32s' "cat, the file read once"
/usr/bin/time -f '%e s wall, %U s user, %M KB max RSS' sh -c "cat '$BIG' > /dev/null" 2>&1 | tail -1
printf '%-32s' "dd, twice in 12288-byte reads"
/usr/bin/time -f '%e s wall, %U s user, %M KB max RSS' sh -c \
  "dd if='$BIG' bs=12288 of=/dev/null 2>/dev/null; dd if='$BIG' bs=12288 of=/dev/null 2>/dev/null" 2>&1 | tail -1
run "GoBottom (pager only)" "$BIG" pager
run "GoBottom, --wide's chunks" "$BIG" pager-wide
run "End + Esc (whole viewer)" "$BIG" viewer
run "End + Esc on 1 MB" "$SMALL" viewer
