#!/usr/bin/env bash
# Runs the framework demo under Xvfb against the loopback stand-in front end and takes a
# screenshot. Usage: tests/webview/demo/run_demo.sh <linux build folder> <screenshot.png>
set -euo pipefail
build=$(cd "$1" && pwd)
shot=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

host=$(grep -o 'kFrontendHost = "[^"]*"' "$build/client/context/include/context/build_settings.h" | cut -d'"' -f2)

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" \
  -out "$work/cert.pem" -days 2 -subj "/CN=$host" -addext "subjectAltName=DNS:$host" 2>/dev/null
spki=$(openssl x509 -in "$work/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | openssl base64)

python3 "$here/../../support/stand_in_server.py" --cert "$work/cert.pem" --key "$work/key.pem" \
  --root "$here/../pages" --log "$work/requests.log" >"$work/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

Xvfb :97 -screen 0 1600x1000x24 -nolisten tcp &
pids+=($!)
sleep 1
export DISPLAY=:97 XDG_DATA_HOME="$work/data"
# --test-type keeps Chromium from warning about the test-only flags in the window.
export TESSOVI_WEBVIEW_ARGUMENTS="\"--host-resolver-rules=MAP $host 127.0.0.1:$port\" --ignore-certificate-errors-spki-list=$spki --test-type"

"$build/tests/webview/webview_demo" 8 &
demo=$!
sleep 6
"$build/tests/webview/x11_screenshot" >"$work/shot.ppm"
python3 "$here/ppm_to_png.py" "$work/shot.ppm" "$shot"
wait "$demo"
echo "demo ended with status $?; requests seen by the stand-in:"
cat "$work/requests.log"
