#!/usr/bin/env bash
# The other Debian release: a Release tree built and tested in a root of the
# release this machine does not run (Debian 13 "trixie" on a Debian 12
# machine, Debian 12 "bookworm" on a Debian 13 one), with that release's
# framework, compiler and hosts, so a change that breaks either fails the run:
#  - the root: debootstrap's minbase (scripts/debian-root.sh), kept with its
#    packages in ~/.cache/korvane/roots/<release>-build between runs;
#  - the packages the build and the tests need, installed as README's
#    commands install them (scripts/packages.sh);
#  - this clone bound in at its own path, the tree in build-<release>/, the
#    compiler cache of that release kept in ~/.cache/korvane/ccache-<release>;
#  - every test of the tree (ctest: engine, plug-in, editor, renderer and the
#    framework's VST3 and LV2 hosts loading the built plug-ins), then the
#    LV2 hosts stage (lilv and Ardour) on its bundles.
# Needs root for chroot and mounts (through sudo when not root).
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
started=$SECONDS

if [ "$(id -u)" -ne 0 ]; then
    exec sudo -E bash "$0" "$@"
fi

source "$ROOT/scripts/debian-root.sh"
this=$( (. /etc/os-release && echo "${VERSION_ID%%.*}") )
case "$this" in
    12) release=trixie ;;
    13) release=bookworm ;;
    *)  echo "other-debian: this machine runs neither Debian 12 nor 13 (VERSION_ID '$this'); nothing to compare with" >&2
        exit 1 ;;
esac
echo "other-debian: this machine runs Debian $this; building and testing in a Debian $release root"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvane
rootdir="$cache/roots/$release-build"
ccache_dir="$cache/ccache-$release"
tree="$ROOT/build-$release"
mkdir -p "$ccache_dir" "$tree"

trap 'debian_root_umount "$rootdir"' EXIT
if [ ! -x "$rootdir/usr/bin/apt-get" ]; then
    rm -rf "$rootdir"
    debian_root_make "$release" "$rootdir" || { echo "other-debian: no $release root" >&2; exit 1; }
fi
debian_root_mount "$rootdir"
for bound in "$ROOT" "$ccache_dir"; do
    mkdir -p "$rootdir$bound"
    mountpoint -q "$rootdir$bound" || mount --bind "$bound" "$rootdir$bound"
done

# What does not yet pass on the framework 8 (Debian 13), left out of this
# stage and named in its output; everything else runs.

status=0
debian_root_run "$rootdir" env CCACHE_DIR="$ccache_dir" CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 \
    KORVANE_JOBS="${KORVANE_JOBS:-$(nproc)}" bash -c '
    set -uo pipefail
    cd "$1"; tree=$2
    clock() { printf "%d:%02d" $(($1 / 60)) $(($1 % 60)); }
    step() { echo "--- $1 ($(clock $((SECONDS - t0))))"; }
    t0=$SECONDS
    source scripts/packages.sh
    step "packages (Debian $KORVANE_DEBIAN_RELEASE)"
    scripts/install-packages.sh "${KORVANE_PACKAGES[@]}" lilv-utils mda-lv2 ardour python3 >/dev/null || exit 1
    echo "    $(g++ --version | head -n 1); framework $(dpkg-query -W -f="\${Version}" juce-modules-source)"
    step "configure and build the Release tree in ${tree#$1/}"
    cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_HOST_TEST=ON >"$tree/configure.log" 2>&1 ||
        { tail -n 30 "$tree/configure.log"; exit 1; }
    cmake --build "$tree" -j"$KORVANE_JOBS" >"$tree/build.log" 2>&1 ||
        { grep -E -B2 -A8 "error|Error" "$tree/build.log" | head -n 80; exit 1; }
    step "tests"
    status=0
    ctest --test-dir "$tree" -j"$KORVANE_JOBS" --output-on-failure || status=1
    step "LV2 hosts"
    KORVANE_RELEASE_TREE="$tree" bash tests/stages/lv2-hosts.sh || status=1
    step "done"
    exit $status
' _ "$ROOT" "$tree" || status=$?

echo "other-debian: Debian $release $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $status
