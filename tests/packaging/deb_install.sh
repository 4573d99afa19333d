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
test -f "$work/root/usr/share/man/man1/zuk.1" || test -f "$work/root/usr/share/man/man1/zuk.1.gz"
"$work/root/usr/bin/zuk" --help | grep "Usage: ZUK \[options\]" >/dev/null
"$work/root/usr/bin/zuk" --version | grep "1.50" >/dev/null
echo "deb $(basename "$deb") installs and runs: ok"
