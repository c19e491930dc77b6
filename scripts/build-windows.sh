#!/usr/bin/env bash
# Cross-builds the Windows deliverables with Debian's MinGW-w64 into build-windows/:
#   build-windows/orvalund-ff.exe     the application
#   build-windows/orvalund-ff.vst3    the plug-in bundle (module Contents/x86_64-win/orvalund-ff.vst3)
# and the small Windows programs that check them under wine (scripts/check-windows.sh).
# Installs what is missing first. The image libraries JUCE links are built for Windows from
# Debian's source packages once and kept in $OVF_WINDOWS_CACHE.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/fetch-resources.sh

WINDOWS_PACKAGES=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine64 dpkg-dev
  imagemagick  # the checks' screenshots (scripts/check-windows.sh)
)
missing=()
for p in "${WINDOWS_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The cache lives outside the work tree, so that a fresh clone on the same machine finds it.
export OVF_WINDOWS_CACHE=${OVF_WINDOWS_CACHE:-/var/cache/orvalund-ff/windows}
prefix=$(bash scripts/windows-deps.sh)

export CCACHE_SLOPPINESS=time_macros
# Paths below the work tree are hashed relative to it: a fresh clone in another folder finds
# the compilations of the last one.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

# Debian's JUCE package keeps its CMake files in the build machine's library folder, which a
# cross build does not search by itself; its juceaide runs here, on the build machine.
juce_dir=$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)")

cmake -S . -B build-windows -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DOVF_MINGW_PREFIX="$prefix" \
    -DJUCE_DIR="$juce_dir" \
    -DOVF_BUILD_TESTS=OFF -DOVF_BUILD_BENCHMARKS=OFF -DOVF_DISPLAY_PROBE=OFF >/dev/null
cmake --build build-windows -j "$(nproc)"

# The deliverables where a user looks for them: the top of the build folder.
app=build-windows/hosts/standalone/orvalund-ff.exe
bundle=build-windows/hosts/vst3/orvalund-ff_artefacts/Release/VST3/orvalund-ff.vst3
cp "$app" build-windows/orvalund-ff.exe
rm -rf build-windows/orvalund-ff.vst3
cp -r "$bundle" build-windows/orvalund-ff.vst3
echo "built build-windows/orvalund-ff.exe and build-windows/orvalund-ff.vst3"
