#!/usr/bin/env bash
# Instructions per 512-sample block of the processing benchmarks, counted by callgrind:
# independent of the machine's load, so before/after comparisons are stable. Each case runs
# twice (10 and 30 blocks, or the two counts in OVF_CALLGRIND_BLOCKS) and the difference is
# divided by the difference of the counts, which leaves out the set-up and the first blocks,
# whose values all go out.
#   bench/callgrind-processing.sh build/bench/ovf_bench Engine/process/layers:16/scenes:2/hold:2/moving:1 ...
set -euo pipefail
bench=$1
shift
# What is counted: the measured loop, or for Engine/fading (whose loop also selects scenes) the
# engine's processing calls alone.
count() { # case, blocks
    local out toggles
    out=$(mktemp)
    toggles=(--toggle-collect='ProcessingBench::runBlocks*')
    case $1 in Engine/fading*)
        toggles=(--toggle-collect='orvalund::AutomationController::process*') ;;
    esac
    OVF_BENCH_BLOCKS=$2 valgrind --tool=callgrind --callgrind-out-file="$out" "${toggles[@]}" \
        "$bench" --benchmark_filter="^$1/iterations" >/dev/null 2>&1
    callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
    rm -f "$out"
}
read -r fewer more <<<"${OVF_CALLGRIND_BLOCKS:-10 30}"
for name in "$@"; do
    a=$(count "$name" "$fewer")
    b=$(count "$name" "$more")
    echo "$name $(( (b - a) / (more - fewer) ))"
done
