#!/usr/bin/env bash
# The Windows client under Wine: without a web view runtime it ends with status 101 and says
# what is missing; with the stand-in runtime it opens its window and stays in its event loop.
# Usage: windows_client_start.sh <wine-run.sh> <tessovis-hub.exe> <stand-in runtime folder>
set -uo pipefail
wine_run=$1 client=$2 runtime=$3

unset WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
error=$("$wine_run" "$client" 2>&1 >/dev/null)
status=$?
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
