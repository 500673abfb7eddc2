#!/usr/bin/env bash
# Runs the Windows tests under Wine (ctest --preset windows, with any further ctest arguments)
# on one Xvfb display and one wineserver for the whole run: starting a wineserver per test
# costs seconds each. Wine gives all the processes of a
# wineserver one desktop, whose desktop process the first of them that needs it starts and which
# keeps the graphics driver it found: started without a display, by wineboot or by a test, it
# fails every later window. So the display comes first, then the wineserver, the prefix and the
# tests under it, and no test gets a display of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TESSOVI_WINE_DISPLAY:-}" ]; then
  TESSOVI_WINE_DISPLAY=1 exec "$root/cmake/with-xvfb.sh" "$0" "$@"
fi
cd "$root"
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wine-prefix}"
export WINEDEBUG=-all
# No Mono or Gecko installer; a test that crashes ends at once, rather than waiting for Wine's
# debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
mkdir -p "$WINEPREFIX"
# A wineserver left from an earlier run keeps its desktop and the display it had.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The prefix is set up here, outside ctest, so that Wine's own service processes do not hold a
# test's output pipe open.
"$(command -v wine64 || echo /usr/lib/wine/wine64)" wineboot --init </dev/null >/dev/null 2>&1
ctest --preset windows "$@"
