#!/bin/sh
# Soak run of Sonquill beside parec: "bench/capture_soak.sh <seconds> [<build folder>
# [<player buffer ms | default> ...]]" starts Xvfb and a PulseAudio server with a null sink in a
# private runtime folder, then runs capture_soak from the build folder (default
# build/linux-release) for that long with each player (default: 20 ms, then 200 ms) on that one
# server and prints its figures: once on a quiet machine, then under load, with the soak, its
# captures and SOAK_LOAD_PROCESSES busy processes (default 8) on the cores SOAK_LOAD_CORES
# (default 0,1). The load average before each run is printed with it.
set -eu
seconds=${1:?usage: capture_soak.sh <seconds> [<build folder> [<player buffer ms | default> ...]]}
build=$(cd "${2:-build/linux-release}" && pwd)
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- 20 200
cores=${SOAK_LOAD_CORES:-0,1}
processes=${SOAK_LOAD_PROCESSES:-8}

runtime=$(mktemp -d /tmp/capture-soak-XXXXXX)
load=""
unload() {
    [ -z "$load" ] || kill $load 2>/dev/null || true
    load=""
}
cleanup() {
    unload
    kill "$pulse" "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT INT TERM
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime"

exec 3>"$runtime/display"
Xvfb -displayfd 3 -nolisten tcp 2>/dev/null &
xvfb=$!
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=soak" \
    --load=module-native-protocol-unix 2>/dev/null &
pulse=$!
for _ in $(seq 100); do
    [ -s "$runtime/display" ] && [ -S "$runtime/pulse/native" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$runtime/display")"

status=0
soak() {
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    "$@" "$build/bench/capture_soak" "$build/capture-helper/LoopbackCapture/Sonquill" \
        "$seconds" "$player" || status=1
}
for player in "$@"; do
    echo "== quiet"
    soak
    echo "== under load: $processes busy processes on cores $cores"
    for _ in $(seq "$processes"); do
        taskset -c "$cores" sh -c 'while :; do :; done' &
        load="$load $!"
    done
    soak taskset -c "$cores"
    unload
done
exit $status
