#!/usr/bin/env bash
# Installs what is missing, builds every tree and runs every test:
#   build/       the full build (JUCE parts, deliverables, benchmarks)
#   build-asan/  everything but the benchmarks under AddressSanitizer + UndefinedBehaviorSanitizer,
#                the JUCE programs too: the lifetime of work posted to the message thread
#   build-tsan/  platform-neutral code under ThreadSanitizer
#   build-fuzz/  the project text reader's fuzz target (clang's libFuzzer, ASan + UBSan), run
#                briefly: over its seeds and a fixed number of inputs made from them
#   build-windows/  the Windows deliverables, cross-built with MinGW-w64 and checked under wine
# and checks our C++ files' format and runs clang-tidy over our sources with the full build's
# compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/fetch-resources.sh

export CCACHE_SLOPPINESS=time_macros
# Paths below the clone are hashed relative to it, so a clone in another folder hits the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc)

configure() { # dir, extra args
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

configure build -DCMAKE_BUILD_TYPE=Release
# Line tables are all a sanitizer report needs; full debug information costs a tenth of the
# tree's build time.
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DOVF_BUILD_BENCHMARKS=OFF -DOVF_SANITIZE=address,undefined
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVF_WITH_JUCE=OFF -DOVF_BUILD_BENCHMARKS=OFF \
    -DOVF_SANITIZE=thread

cmake --build build -j "$jobs"
cmake --build build-asan -j "$jobs"
cmake --build build-tsan -j "$jobs"
bash tests/model/fuzz/build.sh build-fuzz >/dev/null
bash scripts/build-windows.sh

# Windows of the JUCE tests go to a virtual display with a window manager.
source scripts/xvfb.sh
start_virtual_display

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

status=0
echo "== format of our C++ files"
bash scripts/format-check.sh || status=1
echo "== sanitizers: address + undefined"
ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
echo "== sanitizers: thread"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" || status=1
echo "== fuzz target: project text reader against the tree reader"
rm -rf build-fuzz/corpus
mkdir -p build-fuzz/corpus
build-fuzz/project_text_fuzz -seed=1 -runs=10000 -max_len=65536 -dict=tests/model/fuzz/project.dict \
    -artifact_prefix=build-fuzz/ \
    build-fuzz/corpus tests/model/fuzz/seeds >build-fuzz/run.log 2>&1 || { tail -n 40 build-fuzz/run.log; status=1; }
if [ -x build/bench/ovf_bench ]; then
    echo "== benchmarks (one short pass each, to prove they run)"
    build/bench/ovf_bench --benchmark_min_time=0.01 >/dev/null || status=1
fi
if [ -x build/bench/ovf_bench_juce ]; then
    build/bench/ovf_bench_juce --benchmark_min_time=0.01 >/dev/null || status=1
fi
echo "== clang-tidy over our sources"
bash scripts/clang-tidy.sh build "$jobs" || status=1
echo "== all tests"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
echo "== Windows deliverables"
bash scripts/check-windows.sh || status=1
exit $status
