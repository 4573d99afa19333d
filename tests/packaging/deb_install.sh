#!/usr/bin/env bash
# Builds the .deb, unpacks it into a temporary root and runs what it installed.
set -euo pipefail
build=$1
command -v cpack >/dev/null || { echo "cpack missing: skipped"; exit 77; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb --info "$deb" | grep "Package: zuk" >/dev/null
dpkg-deb -x "$deb" "$work/root"
test -x "$work/root/usr/bin/zuk"
# The manual page is compressed and man finds it where the package put it.
man1="$work/root/usr/share/man/man1"
test -f "$man1/zuk.1.gz" || { echo "no zuk.1.gz in the package"; exit 1; }
test ! -e "$man1/zuk.1" || { echo "an uncompressed zuk.1 in the package"; exit 1; }
gzip -t "$man1/zuk.1.gz"
if command -v man >/dev/null; then
  found=$(MANPATH="$work/root/usr/share/man" man -w zuk)
  test "$found" = "$man1/zuk.1.gz" || { echo "man -w zuk found: $found"; exit 1; }
  MANPATH="$work/root/usr/share/man" MANPAGER=cat MANWIDTH=80 man zuk 2>/dev/null |
    grep "EXIT STATUS" >/dev/null || { echo "man zuk shows no EXIT STATUS"; exit 1; }
else
  echo "man is not installed: the look-up by man was not tried"
fi
"$work/root/usr/bin/zuk" --help | grep "Usage: ZUK \[options\]" >/dev/null
"$work/root/usr/bin/zuk" --version | grep "1.50" >/dev/null
echo "deb $(basename "$deb") installs and runs: ok"
