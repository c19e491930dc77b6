#!/usr/bin/env bash
# Fails when a C++ file of ours is not formatted as .clang-format says. Only tracked files are
# ours: JUCE comes from the system and fetched files are never added, so neither is touched.
# To format instead of checking: git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
while IFS= read -r f; do files+=("$f"); done < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "format check: no C++ files found (not a git clone?)"; exit 1; }
clang-format-14 --dry-run -Werror "${files[@]}"
echo "format check: ${#files[@]} files formatted"
