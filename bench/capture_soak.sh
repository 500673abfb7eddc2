#!/bin/sh
# Soak run of Sonquill beside parec: "bench/capture_soak.sh <seconds> [<build folder>]" starts
# Xvfb and a PulseAudio server with a null sink in a private runtime folder, runs capture_soak
# from the build folder (default build/linux-release) for that long and prints its figures.
set -eu
seconds=${1:?usage: capture_soak.sh <seconds> [<build folder>]}
build=$(cd "${2:-build/linux-release}" && pwd)

runtime=$(mktemp -d /tmp/capture-soak-XXXXXX)
cleanup() {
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

"$build/bench/capture_soak" "$build/capture-helper/LoopbackCapture/Sonquill" "$seconds"
