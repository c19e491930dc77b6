#!/usr/bin/env bash
# Installs what is missing, builds the standalone application (only its target: the tests and
# benchmarks are scripts/test.sh's) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/fetch-resources.sh
export CCACHE_SLOPPINESS=time_macros
# Paths below the clone are hashed relative to it, as scripts/test.sh does.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target orvalund_ff

# Without a reachable display the application says so in one line and exits with status 1.
exec build/hosts/standalone/orvalund-ff "$@"
