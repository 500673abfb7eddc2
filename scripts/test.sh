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

status=0
for preset in linux linux-tsan; do
  echo "== test: $preset"
  ctest --preset "$preset" || status=1
done
echo "== test: windows"
scripts/test-windows.sh || status=1
exit $status
