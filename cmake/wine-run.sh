#!/usr/bin/env bash
# Runs a Windows program under Wine. The prefix sits in the build tree (WINEPREFIX may
# override it), so runs do not depend on the home folder.
set -euo pipefail
program=$1; shift
build_root=$(cd "$(dirname "$program")" && pwd)
while [ "$build_root" != / ] && [ ! -f "$build_root/CMakeCache.txt" ]; do build_root=$(dirname "$build_root"); done
export WINEPREFIX=${WINEPREFIX:-$build_root/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# A program that crashes ends at once, rather than waiting for Wine's debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winedbg.exe=d"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
exec "$wine" "$program" "$@"
