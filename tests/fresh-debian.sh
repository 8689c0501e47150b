#!/usr/bin/env bash
# README's two commands on a fresh Debian, as a new user meets them: for each
# release named (bookworm or 12, trixie or 13), a minimal root made with
# debootstrap (git, ca-certificates and sudo, nothing else; the root is kept
# as a tarball, so only the first run downloads it), a clone of this
# repository's HEAD in a user's home, then
#   1. ./korvane.sh demo   as that user, who installs through sudo;
#   2. ./korvane.sh test   as root;
#   3. the Debian package step 2 made, installed with apt into a second fresh
#      root of the same release, and korvane-render --demo run from it.
# Prints the wall time of each step and the test run's own stage table.
#
#   tests/fresh-debian.sh [--cold] [--demo-only | --package-only] RELEASE...
#
# --package-only runs ./korvane.sh package in place of the whole test run (the
# package it makes is installed all the same); --demo-only stops after the demo.
#
# The compiler cache of each release is kept between runs
# (~/.cache/korvane/ccache-<release>, bound into the root) unless --cold is
# given: it changes how long the build takes, not what is installed.
# Needs root (debootstrap, chroot, mounts). Roots are made under
# $KORVANE_FRESH_DIR (default /var/tmp/korvane-fresh) and removed after.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/debian-root.sh"

cold=0 demo_only=0 package_only=0 releases=()
for arg in "$@"; do
    case "$arg" in
        --cold) cold=1 ;;
        --demo-only) demo_only=1 ;;
        --package-only) package_only=1 ;;
        12|bookworm) releases+=(bookworm) ;;
        13|trixie) releases+=(trixie) ;;
        *) sed -n '2,23p' "$0"; exit 2 ;;
    esac
done
[ ${#releases[@]} -gt 0 ] || { sed -n '2,23p' "$0"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }

base=${KORVANE_FRESH_DIR:-/var/tmp/korvane-fresh}
this_release=$( (. /etc/os-release && echo "${VERSION_CODENAME:-}") )
cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvane
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
summary=()
failed=0

roots=()
cleanup() { local r; for r in "${roots[@]}"; do debian_root_umount "$r"; rm -rf "$r"; done; }
trap cleanup EXIT

# fresh_root RELEASE NAME: a new root, mounted, echoed.
fresh_root() {
    local dir="$base/$1-$2"
    debian_root_umount "$dir"; rm -rf "$dir"
    roots+=("$dir")
    debian_root_make "$1" "$dir" >&2 || return 1
    debian_root_mount "$dir"
    echo "$dir"
}

timed() {   # LABEL COMMAND...: runs, records the time and result
    local label=$1; shift
    local t0=$SECONDS result=passed
    echo "==> $label"
    "$@" || { result=FAILED; failed=$((failed + 1)); }
    summary+=("$(printf '%-40s %-7s %s' "$label" "$result" "$(clock $((SECONDS - t0)))")")
    echo "<== $label: $result in $(clock $((SECONDS - t0)))"
    [ "$result" = passed ]
}

for release in "${releases[@]}"; do
    started=$SECONDS
    dir=$(fresh_root "$release" build) || { summary+=("$release: no root"); failed=$((failed + 1)); continue; }
    home=/home/musician
    debian_root_run "$dir" useradd --create-home --shell /bin/bash musician
    echo 'musician ALL=(ALL) NOPASSWD: ALL' >"$dir/etc/sudoers.d/musician"
    chmod 440 "$dir/etc/sudoers.d/musician"
    git clone --quiet --no-hardlinks "$ROOT" "$dir$home/korvane"
    debian_root_run "$dir" chown -R musician:musician "$home/korvane"

    # The release's compiler cache, shared by the user who builds the demo and
    # root who runs the tests. The first run for this machine's own release
    # starts from a copy of the machine's cache (the same compiler).
    ccache_env=()
    if [ $cold -eq 0 ]; then
        shared="$cache/ccache-$release"
        own=$(ccache --get-config cache_dir 2>/dev/null || true)
        if [ ! -d "$shared" ] && [ "$release" = "$this_release" ] && [ -d "$own" ]; then
            cp -a "$own" "$shared"
        fi
        mkdir -p "$shared" "$dir/var/cache/korvane-ccache"
        chmod -R a+rwX "$shared"
        mount --bind "$shared" "$dir/var/cache/korvane-ccache"
        ccache_env=(CCACHE_DIR=/var/cache/korvane-ccache CCACHE_UMASK=000)
    fi

    timed "$release: ./korvane.sh demo (as a user, sudo)" \
        debian_root_run "$dir" env "${ccache_env[@]}" su musician -c "cd ~/korvane && ./korvane.sh demo"
    expect_files=("$dir$home/korvane/korvane-demo/corrected.wav" "$dir$home/korvane/korvane-demo/report.json")
    timed "$release: the demo's results are there" test -s "${expect_files[0]}" -a -s "${expect_files[1]}"
    if [ $demo_only -eq 0 ]; then
        if [ $package_only -eq 1 ]; then
            timed "$release: ./korvane.sh package (as root)" \
                debian_root_run "$dir" env "${ccache_env[@]}" KORVANE_REUSE_WINDOWS_CHECKS=1 bash -c "cd $home/korvane && ./korvane.sh package"
        else
            timed "$release: ./korvane.sh test (as root)" \
                debian_root_run "$dir" env "${ccache_env[@]}" bash -c "cd $home/korvane && ./korvane.sh test"
        fi
        deb=$(ls "$dir$home/korvane/dist/"korvane_*.deb 2>/dev/null | head -n 1)
        if [ -n "$deb" ]; then
            install_root=$(fresh_root "$release" install)
            cp "$deb" "$install_root/tmp/"
            timed "$release: apt install ./${deb##*/} (fresh root)" debian_root_run "$install_root" bash -c \
                "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/${deb##*/} >/tmp/apt.log 2>&1 || { tail -n 20 /tmp/apt.log; exit 1; }"
            timed "$release: korvane-render --demo from the package" debian_root_run "$install_root" bash -c \
                "korvane-render --demo /tmp/demo && test -s /tmp/demo/corrected.wav"
        else
            summary+=("$release: no package in dist/"); failed=$((failed + 1))
        fi
    fi
    summary+=("$(printf '%-40s %15s' "$release: all" "$(clock $((SECONDS - started)))")")
    cleanup; roots=()
done

echo
printf '%s\n' "${summary[@]}"
[ $failed -eq 0 ]
