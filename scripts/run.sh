#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the client and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-packages.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)"
client="$root/build/linux-release/client/tessovis-hub"
if [ -x "$client" ]; then
  exec "$client"
fi
echo "run: the client is not built yet; once it is, this starts $client"
