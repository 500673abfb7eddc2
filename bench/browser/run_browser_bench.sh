#!/usr/bin/env bash
# The page bridge measured in real Chromium by the stand-in front end (performance.now()):
# "app_info" round trips over the endpoint and over the message fallback, the rate of
# "native-process-audio" events of 8192 bytes that one listener receives from a helper writing
# a chunk every 4 ms (over ten times the capture rate) and every 10 ms, and the latency from a
# chunk's write by the helper (read at once by the client) to its callback in the page. A copy of the
# Release client runs in a private folder with a stamping stand-in for Sonquill in its
# binaries/, on a private Xvfb with one window to capture. Prints the figures.
#   bench/browser/run_browser_bench.sh [calls] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
calls=${1:-1000}
seconds=${2:-5}
build="$root/build/linux-release"
cmake --build --preset linux-release --target tessovis-hub stamped_helper foreign_windows \
  x11_screenshot >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  exec 9>&- 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true  # the browser may still be leaving its profile
}
trap cleanup EXIT
source "$root/tests/frontend/stand_in.sh"

mkdir -p "$work/client/binaries"
cp "$build/client/src/tessovis-hub" "$work/client/"
cp "$build/bench/stamped_helper" "$work/client/binaries/Sonquill"
mode_file="$work/client/binaries/Sonquill.mode"

Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp >"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")" XDG_DATA_HOME="$work/data"
# The source window lives as long as its standard input stays open.
mkfifo "$work/hold"
"$build/tests/foreign_windows" unrelated normal:bench-source <"$work/hold" >/dev/null 2>&1 &
pids+=($!)
exec 9>"$work/hold"

start_stand_in '{"mode": "test", "scenario": "idle", "generation": 1}'
"$work/client/tessovis-hub" 2>"$work/client-errors" &
pids+=($!)
wait_for_report loaded 60 >/dev/null || { echo "the page did not load" >&2; exit 1; }

# measure GENERATION SCENARIO EXTRA_JSON: the report of that scenario in a new document
measure() {
  set_stand_in_config "{\"mode\": \"test\", \"scenario\": \"$2\", \"generation\": $1, \
\"source\": \"bench-source\", \"calls\": $calls, \"seconds\": $seconds $3}"
  wait_for_report "$2" 300 "$1" || { echo "no report of $2" >&2; exit 1; }
}
figure() { python3 -c "import json,sys; r=json.loads(sys.argv[1]); print(sys.argv[2].format(**r))" "$@"; }

roundtrip="app_info round trip, {path}: median {medianMs:.3f} ms, p95 {p95Ms:.3f} ms ({calls} calls)"
figure "$(measure 2 bench-roundtrip '')" "$roundtrip"
figure "$(measure 3 bench-roundtrip ', "csp": "connect-src '"'self'"'"')" "$roundtrip"
# Ten times the capture rate is about 215 chunks of 8192 bytes a second: one every 4 ms is more.
echo paced:4 >"$mode_file"
figure "$(measure 4 bench-events '')" "one 8192-byte chunk every 4 ms: {eventsPerSecond:.1f} events a \
second into one listener, chunk to callback median {latencyMedianMs:.2f} ms, p95 {latencyP95Ms:.2f} ms"
echo paced:10 >"$mode_file"
figure "$(measure 5 bench-events '')" "one 8192-byte chunk every 10 ms: {eventsPerSecond:.1f} events a \
second into one listener, chunk to callback median {latencyMedianMs:.2f} ms, p95 {latencyP95Ms:.2f} ms"
