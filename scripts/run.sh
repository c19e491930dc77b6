#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/fetch-resources.sh
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

app=build/hosts/standalone/orvalund-ff
if [ -x "$app" ]; then
    exec "$app"
fi
echo "Built everything; the standalone application is not part of the build yet, so nothing was started."
