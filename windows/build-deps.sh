#!/usr/bin/env bash
# Prepares static libpng, libjpeg and FFTW for the mingw-w64 cross build.
#
#   windows/build-deps.sh [PREFIX]
#
# Debian packages zlib for mingw but not these: the framework needs png and
# jpeg (Debian's framework package has no bundled copies) and the engine's
# pitch detector uses FFTW, as on Linux. They are built from Debian's own
# source packages with the project's toolchain file. The sources come from the
# mirrors this machine's apt already uses (no deb-src lines are needed: a
# private apt configuration in the cache holds them, and the system's lists
# and cache are left alone).
#
# The work is cached under ~/.cache/korvane (XDG_CACHE_HOME if set), outside
# any clone: the downloaded source packages by version, and the built
# libraries in a prefix keyed by the source versions, this script, the
# toolchain file and the compiler. A run whose key is cached costs only the
# look-up of the current versions (a few seconds); without network it falls
# back to the newest prefix built with this toolchain. PREFIX, if given, is
# used instead of the cached one. Prints the prefix on its last line.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
TOOLCHAIN="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake"
CXX=x86_64-w64-mingw32-g++-posix
PACKAGES=(libpng1.6 libjpeg-turbo fftw3)

command -v "$CXX" >/dev/null || { echo "build-deps: $CXX not found (package g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
command -v dpkg-source >/dev/null || { echo "build-deps: dpkg-source not found (package dpkg-dev)" >&2; exit 1; }

CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/korvane
SOURCES="$CACHE/sources"
APT_STATE="$CACHE/apt"
tool_key=$( { cat "$0" "$TOOLCHAIN"; "$CXX" --version | head -n1; } | sha256sum | cut -c1-12)
mkdir -p "$SOURCES" "$APT_STATE/lists/partial" "$APT_STATE/cache/archives/partial" "$APT_STATE/parts"

usable() { [ -f "$1/.korvane-deps" ] && [ -f "$1/lib/libpng16.a" ] && [ -f "$1/lib/libjpeg.a" ] && [ -f "$1/lib/libfftw3.a" ]; }

# The Debian suites of this release that apt is configured with, as apt itself
# resolves them (one-line or deb822 sources alike). Third-party repositories
# are left out: they rarely publish sources.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "build-deps: no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }

list_suites() {
    apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null |
        awk -v c="$codename" '$1 == "deb" && $4 == "main" && ($3 == c || $3 == c "-updates" || $3 == c "-security") { print $2, $3 }' |
        sort -u
}

suites=$(list_suites)
if [ -z "$suites" ]; then
    # A fresh machine may never have run apt-get update: the configured
    # targets are only listed once their indexes exist.
    if [ "$(id -u)" -eq 0 ]; then apt-get update -qq; else sudo apt-get update -qq; fi
    suites=$(list_suites)
fi
[ -n "$suites" ] || { echo "build-deps: apt has no Debian '$codename' source configured" >&2; exit 1; }

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
while read -r uri suite; do
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$suite"
    [ -f "$keyring" ] && printf 'Signed-By: %s\n' "$keyring"
    printf '\n'
done <<<"$suites" >"$APT_STATE/parts/korvane-src.sources"

# A private apt configuration kept in the cache: the system's lists and cache
# are left alone, and a warm update only asks whether the indexes changed.
APT=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$APT_STATE/parts"
     -o "Dir::State::Lists=$APT_STATE/lists" -o "Dir::Cache=$APT_STATE/cache"
     -o Debug::NoLocking=1 -o APT::Sandbox::User=root)   # the cache is private to this user

if ! apt-get "${APT[@]}" update -qq; then
    # Offline: the newest prefix this toolchain has built will do.
    fallback=$(ls -td "$CACHE"/mingw-deps-"$tool_key"-* 2>/dev/null | head -n 1 || true)
    if [ -n "$fallback" ] && usable "$fallback"; then
        echo "build-deps: source indexes unreachable, using $(cat "$fallback/.korvane-deps")" >&2
        echo "${1:-$fallback}"
        exit 0
    fi
    echo "build-deps: cannot read the source indexes and nothing is cached" >&2
    exit 1
fi

# The newest version of each source package that really downloads (an index
# can name a version whose files the mirror's pool does not hold yet), taken
# from the cache when it was downloaded before.
fetched=()
for package in "${PACKAGES[@]}"; do
    ok=""
    for version in $(apt-cache "${APT[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -ruV); do
        dsc="${package}_${version#*:}.dsc"
        if [ -f "$SOURCES/$dsc" ] ||
           (cd "$SOURCES" && apt-get "${APT[@]}" source --download-only -qq "$package=$version" >/dev/null 2>&1); then
            ok=$version
            break
        fi
    done
    [ -n "$ok" ] || { echo "build-deps: could not download the source of $package" >&2; exit 1; }
    fetched+=("$package=$ok")
done

key="$tool_key-$(printf '%s\n' "${fetched[@]}" | sha256sum | cut -c1-12)"
PREFIX=${1:-$CACHE/mingw-deps-$key}

if usable "$PREFIX" && [ "$(cat "$PREFIX/.korvane-deps")" = "${fetched[*]}" ]; then
    echo "build-deps: cached (${fetched[*]})" >&2
    echo "$PREFIX"
    exit 0
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-deps.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

dsc_of() {   # package=version
    local package=${1%%=*} version=${1#*=}
    echo "$SOURCES/${package}_${version#*:}.dsc"
}

# apt has already checked the files against the signed Sources index; the
# inline-signature warning only means debian-keyring is not installed.
dpkg-source -x "$(dsc_of "${fetched[0]}")" png >/dev/null 2>&1
dpkg-source -x "$(dsc_of "${fetched[1]}")" jpeg >/dev/null 2>&1
dpkg-source -x "$(dsc_of "${fetched[2]}")" fftw >/dev/null 2>&1

rm -rf "$PREFIX"
mkdir -p "$PREFIX"
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S png -B png-build -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF >png-build.log 2>&1 || { cat png-build.log >&2; exit 1; }
{ cmake --build png-build -j"$jobs" && cmake --install png-build; } >>png-build.log 2>&1 || { tail -n 40 png-build.log >&2; exit 1; }

# No SIMD: nasm is not needed, and a plug-in decodes a handful of small images.
cmake -S jpeg -B jpeg-build -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >jpeg-build.log 2>&1 || { cat jpeg-build.log >&2; exit 1; }
{ cmake --build jpeg-build -j"$jobs" && cmake --install jpeg-build; } >>jpeg-build.log 2>&1 || { tail -n 40 jpeg-build.log >&2; exit 1; }

# Double precision only, as the engine uses, with the SSE2 kernels every
# x86-64 processor has: the AVX sets would triple this build for little gain
# at the detector's transform sizes. FFTW's CMake build has no switch for its
# own aligned allocator, which mingw needs (it has no memalign).
cmake -S fftw -B fftw-build -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DENABLE_THREADS=OFF \
      -DENABLE_OPENMP=OFF -DENABLE_SSE2=ON \
      -DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC >fftw-build.log 2>&1 || { cat fftw-build.log >&2; exit 1; }
{ cmake --build fftw-build -j"$jobs" && cmake --install fftw-build; } >>fftw-build.log 2>&1 || { tail -n 40 fftw-build.log >&2; exit 1; }

# The framework's JPEG loader defines JPEG_INTERNALS, which needs jpegint.h;
# libjpeg-turbo does not install it.
cp jpeg/jpegint.h "$PREFIX/include/"

# The Windows jconfig.h leaves out its 'boolean' typedef when rpcndr.h came
# first, and the framework includes <windows.h> before jpeglib.h inside its
# own namespace, where the loader then finds no 'boolean'. The typedef names
# the same type as rpcndr.h's, so declaring it always is harmless.
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* always declare boolean: see build-deps.sh */|' "$PREFIX/include/jconfig.h"
grep -q 'always declare boolean' "$PREFIX/include/jconfig.h" || { echo "build-deps: jconfig.h has changed shape" >&2; exit 1; }

echo "${fetched[*]}" >"$PREFIX/.korvane-deps"
echo "build-deps: built ${fetched[*]} into $PREFIX" >&2
echo "$PREFIX"
