#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds every preset and runs every test: Linux with ASan and
# UBSan, the unit tests again with ThreadSanitizer, Windows under Wine, and the Release build
# of the benchmarks (built, not run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-packages.sh

jobs=$(nproc)
for preset in linux linux-tsan windows linux-release; do
  echo "== configure and build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# One wineserver for the whole Windows run: starting it per test costs seconds each. The
# prefix is set up here, outside ctest, so that Wine's own service processes do not hold a
# test's output pipe open.
export WINEPREFIX="$root/build/windows/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
"$(command -v wine64 || echo /usr/lib/wine/wine64)" wineboot --init </dev/null >/dev/null 2>&1

status=0
for preset in linux linux-tsan windows; do
  echo "== test: $preset"
  ctest --preset "$preset" || status=1
done
exit $status
