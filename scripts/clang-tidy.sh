#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy; any finding fails) over the deliverables' own
# sources and their headers, with the compile commands of a built tree (default build/, the
# Release tree): the folders below, not JUCE's modules, the generated code, the build trees, nor
# the tests and benchmarks (checked by the compiler's warnings and the sanitizers; tidying them
# would double the time, about 30 s a file on a loaded machine). Test files that the build
# compiles in batches can be checked too (OVF_TIDY_FOLDERS='app|bench|extras|framework|hosts|tests'):
# each with its batch's command.
#
#   bash scripts/clang-tidy.sh [tree, default build] [parallel jobs, default nproc]
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build}
jobs=${2:-$(nproc)}
ours=${OVF_TIDY_FOLDERS:-app|extras|framework|hosts}

mkdir -p "$tree/tidy"
python3 - "$tree" "$PWD" "$ours" <<'PY'
import json, os, re, sys
tree, root, ours = sys.argv[1:]
own = re.compile('^' + re.escape(root) + '/(' + ours + ')/')
entries = []
for e in json.load(open(os.path.join(tree, 'compile_commands.json'))):
    f = e['file']
    if os.path.basename(f).startswith('unity_'):
        # A batch: the sources it includes, each with the batch's command.
        for line in open(f):
            m = re.match(r'#include "(.*)"', line)
            if m and own.match(m.group(1)):
                entries.append(dict(e, command=e['command'].replace(f, m.group(1)), file=m.group(1)))
    elif own.match(f):
        entries.append(e)
# JUCE's VST3 hosting, compiled by one file of the tests with its warnings off, is JUCE's code.
entries = [e for e in entries if not e['file'].endswith('/tests/vst3/JVST3Hosting.cpp')]
json.dump(entries, open(os.path.join(tree, 'tidy', 'compile_commands.json'), 'w'), indent=1)
print(f'clang-tidy: {len(entries)} sources', file=sys.stderr)
PY

# Findings in our headers count too; JUCE's and the libraries' are not ours.
run-clang-tidy-14 -p "$tree/tidy" -j "$jobs" -quiet \
    -header-filter="^$PWD/($ours)/" \
    -extra-arg=-Wno-unknown-warning-option "${@:3}"
