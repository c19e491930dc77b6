#!/usr/bin/env bash
# Builds the fuzz target of the project text reader with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer. Needs clang and its runtime (Debian: clang and
# libclang-rt-14-dev, or the libclang-rt-dev matching the clang version).
#
#   bash tests/model/fuzz/build.sh [output folder, default build-fuzz]
#
# Then run it from the worktree's root, for example for five minutes on four workers:
#
#   mkdir -p build-fuzz/corpus
#   build-fuzz/project_text_fuzz -dict=tests/model/fuzz/project.dict -max_len=65536 \
#       -max_total_time=300 -jobs=4 -workers=4 build-fuzz/corpus tests/model/fuzz/seeds
#
# scripts/test.sh builds it and runs it briefly: a fixed number of inputs from a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/../../.."
# The same warnings as the CMake trees (cmake/OvfTargets.cmake), as clang sees them.
flags=(-std=c++20 -O2 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror
    -I. "-DOVF_TESTS_DIR=\"$PWD/tests\"")
cxx=(${CXX:-clang++})
command -v ccache >/dev/null 2>&1 && cxx=(ccache "${cxx[@]}")
if [ "${1:-}" = --compile ]; then # one source into one object, for the parallel compile below
    exec "${cxx[@]}" "${flags[@]}" -c "$2" -o "$3"
fi

out=${1:-build-fuzz}
rm -rf "$out/objects"
mkdir -p "$out/objects"
# The model's platform-neutral sources (those without JUCE) and the reactive core under it.
sources=(tests/model/fuzz/ProjectTextFuzz.cpp framework/core/*.cpp)
for f in app/model/*.cpp; do
    case "$(basename "$f")" in J*) ;; *) sources+=("$f") ;; esac
done
objects=()
for src in "${sources[@]}"; do
    objects+=("$out/objects/$(echo "${src%.cpp}" | tr / _).o")
done
for i in "${!sources[@]}"; do printf '%s\n%s\n' "${sources[$i]}" "${objects[$i]}"; done \
    | xargs -d '\n' -n 2 -P "${FUZZ_BUILD_JOBS:-$(nproc)}" bash "$0" --compile
"${cxx[@]}" "${flags[@]}" "${objects[@]}" -pthread -o "$out/project_text_fuzz"
echo "built $out/project_text_fuzz"
