#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the client and starts it on the stand-in front end.
# With a display, the page is used by hand. Without one, a private X server and PulseAudio
# server, a window whose process plays a tone, and the page capturing that window by itself,
# its progress printed here. The client runs until stopped (Ctrl+C); everything started here
# ends with it.
#   scripts/run.sh [--screenshot FILE]   FILE: a PNG of window "main" while it captures
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
screenshot=""
if [ "${1:-}" = "--screenshot" ] && [ -n "${2:-}" ]; then
  screenshot=$(realpath -m "$2")
elif [ $# -gt 0 ]; then
  echo "usage: scripts/run.sh [--screenshot FILE]" >&2
  exit 2
fi

scripts/install-packages.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)"
build="$root/build/linux-release"

work=$(mktemp -d)
pids=()
cleanup() {
  # A process group of its own (the tone window and its player) goes as a whole.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -- "-${pids[i]}" 2>/dev/null || kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true  # the browser may still be leaving its profile
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source tests/frontend/stand_in.sh

if [ -n "${DISPLAY:-}" ]; then
  start_stand_in '{"mode": "manual", "generation": 1}'
else
  start_private_audio
  setsid "$build/tests/tone_window" 440 >"$work/tone-window" &
  pids+=($!)
  export XDG_DATA_HOME="$work/data"
  start_stand_in '{"mode": "auto", "generation": 1, "source": "tone", "seconds": 6}'
  echo "No display: a private X server ($DISPLAY) and PulseAudio server, a window \"tone\" playing"
  echo "440 Hz; the page captures it for 6 seconds and reports here. Ctrl+C ends everything."
fi
tail -n +2 -f "$stand_in_output" &
pids+=($!)

"$build/client/src/tessovis-hub" &
pids+=($!)
client=$!

if [ -n "$screenshot" ]; then
  if wait_for_report progress 60 >/dev/null; then
    "$build/tests/webview/x11_screenshot" "Tessovi's Hub" >"$work/main.ppm"
    python3 tests/webview/demo/ppm_to_png.py "$work/main.ppm" "$screenshot"
    echo "screenshot of window \"main\": $screenshot"
  else
    echo "no progress from the page: no screenshot" >&2
  fi
fi
wait "$client"
