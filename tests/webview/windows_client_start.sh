#!/usr/bin/env bash
# The Windows client under Wine: without a web view runtime it ends with status 101 and says
# what is missing; with the stand-in runtime it opens its window and stays in its event loop.
# Usage: windows_client_start.sh <wine-run.sh> <tessovis-hub.exe> <stand-in runtime folder>
set -uo pipefail
wine_run=$1 client=$2 runtime=$3

unset WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
# Into a file, not a pipe: a Wine service process that the client starts may inherit the pipe
# and keep it open long after the client has ended.
error_file=$(mktemp)
trap 'rm -f "$error_file"' EXIT
"$wine_run" "$client" 2>"$error_file" >/dev/null
status=$?
error=$(cat "$error_file")
if [ "$status" != 101 ] || [[ "$error" != *"the WebView2 Runtime is not installed"* ]]; then
    echo "without a runtime: status $status, standard error: $error"
    exit 1
fi

WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="Z:$runtime" "$wine_run" "$client" &
client_pid=$!
sleep 8
if ! kill -0 "$client_pid" 2>/dev/null; then
    wait "$client_pid"
    echo "with the stand-in runtime: ended early with status $?"
    exit 1
fi
kill "$client_pid"
wait "$client_pid" 2>/dev/null
exit 0
