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
set -euo pipefail
cd "$(dirname "$0")/../../.."
out=${1:-build-fuzz}
mkdir -p "$out"
sources=(tests/model/fuzz/ProjectTextFuzz.cpp app/model/DataModel.cpp app/model/DataModelJSON.cpp
    app/model/ProjectTextReader.cpp app/model/ProjectTextWriter.cpp framework/core/*.cpp)
${CXX:-clang++} -std=c++20 -O2 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=all -I. -Itests "${sources[@]}" -pthread -o "$out/project_text_fuzz"
echo "built $out/project_text_fuzz"
