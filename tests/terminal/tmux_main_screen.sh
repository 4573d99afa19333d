#!/usr/bin/env bash
# Starts zuk in a real 80 x 25 terminal under tmux, reads the main screen, scans a
# small tree, and leaves with Esc.
set -euo pipefail
zuk=$1
if ! command -v tmux >/dev/null; then echo "tmux not installed: skipped"; exit 77; fi
work=$(mktemp -d)
sock="zuk-test-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/tree/ONE" "$work/tree/TWO"
echo one > "$work/tree/ONE/README.TXT"
echo two > "$work/tree/TWO/README.TXT"

# The pane's command runs in $SHELL or the login shell; a system account's is nologin.
SHELL=/bin/sh tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "TERM=tmux-256color $zuk --subst C: $work/tree; echo \"exit=\$?\" > $work/status; sleep 5"
wait_for() {
  for _ in $(seq 1 50); do
    if tmux -L "$sock" capture-pane -p | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "did not see: $1"; tmux -L "$sock" capture-pane -p; return 1
}
wait_for "MERIDOX - V1.50"
wait_for "Select mode and drives to begin"
wait_for "F10- View current file"
tmux -L "$sock" send-keys F5
wait_for "README.TXT"
tmux -L "$sock" send-keys Escape
for _ in $(seq 1 50); do [ -f "$work/status" ] && break; sleep 0.1; done
grep -q "exit=0" "$work/status"
echo "main screen, scan and exit under tmux: ok"
