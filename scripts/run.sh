#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the client and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-packages.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)"
exec "$root/build/linux-release/client/src/tessovis-hub"
