# Sourced by scripts/run.sh and bench/browser/run_browser_bench.sh. Starts the stand-in front end
# on loopback with a certificate made for this run, and points the client's web view at it.
# Needs: $work (a private folder), the array pids (whoever sources this ends them) and
# $build (a build folder). Sets: $frontend_host, $stand_in_state, $stand_in_output.

frontend_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# start_stand_in CONFIG_JSON
start_stand_in() {
  frontend_host=$(grep -o 'kFrontendHost = "[^"]*"' \
    "$build/client/context/include/context/build_settings.h" | cut -d'"' -f2)
  stand_in_state="$work/stand-in"
  stand_in_output="$stand_in_state/output"
  mkdir -p "$stand_in_state"
  printf '%s\n' "$1" >"$stand_in_state/config.json"

  # Only this run's browser trusts the certificate, through the pin of its public key.
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$stand_in_state/key.pem" -out "$stand_in_state/cert.pem" -days 2 \
    -subj "/CN=$frontend_host" -addext "subjectAltName=DNS:$frontend_host" 2>/dev/null
  local spki
  spki=$(openssl x509 -in "$stand_in_state/cert.pem" -pubkey -noout |
    openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | openssl base64)

  python3 "$frontend_dir/stand_in_front_end.py" --cert "$stand_in_state/cert.pem" \
    --key "$stand_in_state/key.pem" --files "$frontend_dir" --state "$stand_in_state" \
    >"$stand_in_output" &
  pids+=($!)
  local port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$stand_in_output" 2>/dev/null || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the stand-in front end did not start" >&2; return 1; }

  # The stand-in counts as a public site, as the real front end is. --test-type keeps Chromium
  # from warning about the test-only flags in the window.
  export TESSOVI_WEBVIEW_ARGUMENTS="\"--host-resolver-rules=MAP $frontend_host 127.0.0.1:$port\" \
--ignore-certificate-errors-spki-list=$spki --ip-address-space-overrides=127.0.0.1:$port=public \
--test-type"
}

# set_stand_in_config CONFIG_JSON: the page reloads into it.
set_stand_in_config() {
  printf '%s\n' "$1" >"$stand_in_state/config.json.new"
  mv "$stand_in_state/config.json.new" "$stand_in_state/config.json"
}

# wait_for_report KIND [SECONDS [GENERATION]]: the first report of that kind (and generation),
# once there is one.
wait_for_report() {
  local pattern="^{\"kind\": \"$1\", \"generation\": ${3:-[0-9]*}[,}]"
  for _ in $(seq $((${2:-60} * 10))); do
    if [ -f "$stand_in_state/reports.jsonl" ] && grep -q "$pattern" "$stand_in_state/reports.jsonl"; then
      grep -m 1 "$pattern" "$stand_in_state/reports.jsonl"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_private_audio: a private Xvfb (DISPLAY) and PulseAudio server with a null sink.
start_private_audio() {
  Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp >"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=stand_in" --load="module-native-protocol-unix auth-anonymous=1" \
    >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
}
