#!/usr/bin/env bash
# Runs a command with a private Xvfb display of its own, stopped when the command ends.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -f "$fifo"' EXIT
trap 'exit 143' TERM INT
read -r display <"$fifo"
DISPLAY=:$display "$@"
