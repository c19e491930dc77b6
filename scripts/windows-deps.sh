#!/usr/bin/env bash
# Builds the static libpng and libjpeg that Debian's JUCE links, for Windows, from Debian's own
# source packages, and prints the folder they are installed in. A second run with the same
# recipe and compiler only prints the folder. Progress goes to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${OVF_WINDOWS_CACHE:-/var/cache/orvalund-ff/windows}
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

# The folder keeps one build, marked with what decides its contents: this recipe, the
# toolchain file and the compiler. Its name stays the same, so that the project's build trees
# and ccache find it where they found it before.
key=$( (cat "$0" "$toolchain"; "$triple-gcc-posix" --version) | sha256sum | cut -c1-16)
prefix=$cache/mingw-deps
if [ "$(cat "$prefix/.recipe" 2>/dev/null)" = "$key" ]; then
    echo "$prefix"
    exit 0
fi

log() { echo "windows-deps: $*" >&2; }
mkdir -p "$cache"
# The libraries' own build output is long; it is kept for a look after a failure.
build_log=$cache/build.log
: >"$build_log"
trap '[ $? -eq 0 ] || echo "windows-deps: failed, see $build_log" >&2' EXIT

. /etc/os-release
release=${VERSION_CODENAME:?no release code name in /etc/os-release}

# apt-get source needs the archive's source entries; they are added beside the binary ones.
if ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package:'; then
    uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1 | awk '{print $2}')
    uri=${uri:-http://deb.debian.org/debian}
    log "adding the source entries of $uri $release"
    cat >/etc/apt/sources.list.d/orvalund-ff-sources.sources <<SRC
Types: deb-src
URIs: $uri
Suites: $release
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq >>"$build_log" 2>&1
fi

work=$cache/work
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
# The release's own sources: a security update's source may not be served.
log "fetching the sources of libpng1.6 and libjpeg-turbo ($release)"
apt-get source -qq "libpng1.6/$release" "libjpeg-turbo/$release" >>"$build_log" 2>&1

common=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DOVF_MINGW_PREFIX="$prefix"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
)

# Without SIMD libjpeg-turbo needs no assembler; JUCE only decodes the odd JPEG.
jpeg_src=$(find . -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
log "building $jpeg_src"
cmake -S "$jpeg_src" -B build-jpeg "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >>"$build_log" 2>&1
cmake --build build-jpeg -j "$(nproc)" >>"$build_log" 2>&1
cmake --install build-jpeg >>"$build_log" 2>&1
# JUCE's image code defines JPEG_INTERNALS and so reads the internal header as well.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE wraps the library's headers in a namespace of its own, and inside it needs the library's
# "boolean", which the Windows jconfig.h leaves out when <windows.h> came first. Declaring the
# same type twice is allowed, so the declaration is made unconditional.
sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"

png_src=$(find . -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
log "building $png_src"
cmake -S "$png_src" -B build-png "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" >>"$build_log" 2>&1
cmake --build build-png -j "$(nproc)" >>"$build_log" 2>&1
cmake --install build-png >>"$build_log" 2>&1

# Debian's nlohmann-json package file adds the build machine's /usr/include, which would bring
# the Linux C headers into a Windows build: the header-only library and its package file are
# copied here, where they name this folder instead.
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

cd /
rm -rf "$work"
echo "$key" >"$prefix/.recipe"
log "installed in $prefix"
echo "$prefix"
