#!/usr/bin/env bash
# A fresh, minimal Debian root to build and test in, as a new user's machine
# would be: debootstrap's minbase variant with git, ca-certificates and sudo,
# from the package mirror this machine already uses. Sourced by
# tests/fresh-debian.sh and the Debian 13 stage.
#
#   debian_root_make RELEASE DIR    unpack a fresh root of RELEASE (bookworm,
#                                   trixie) into DIR; the first call
#                                   debootstraps it and keeps it as a tarball
#                                   in $KORVANE_ROOTS_CACHE, later calls only
#                                   unpack that
#   debian_root_mount DIR           /proc, /sys, /dev and /dev/pts bound in,
#                                   the machine's resolver copied
#   debian_root_umount DIR          undoes that (safe to call twice)
#   debian_root_run DIR CMD...      runs CMD in the root as root, with a
#                                   clean environment
# Needs root (debootstrap, mount, chroot).

KORVANE_ROOTS_CACHE=${KORVANE_ROOTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane/roots}

# The mirror of the machine's own sources (deb822 or one-line format).
debian_root_mirror() {
    local mirror=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' /etc/apt/sources.list)
    fi
    echo "${mirror:-http://deb.debian.org/debian}"
}

debian_root_make() {
    local release=$1 dir=$2
    local tarball="$KORVANE_ROOTS_CACHE/$release-minbase.tar.gz"
    mkdir -p "$KORVANE_ROOTS_CACHE" "$dir"
    if [ ! -s "$tarball" ]; then
        command -v debootstrap >/dev/null || "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" debootstrap || return 1
        local mirror staging
        mirror=$(debian_root_mirror)
        staging=$(mktemp -d "$KORVANE_ROOTS_CACHE/.staging-XXXXXX")
        echo "==> debootstrap $release from $mirror (kept in $tarball)"
        if ! debootstrap --variant=minbase --include=git,ca-certificates,sudo "$release" "$staging" "$mirror" \
                >"$staging.log" 2>&1; then
            tail -n 20 "$staging.log" >&2
            rm -rf "$staging" "$staging.log"
            return 1
        fi
        # The root's own apt then uses the same mirror, with its updates and security suites.
        local security=${mirror%/debian}/debian-security
        printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
            "$mirror" "$release" "$mirror" "$release" "$security" "$release" >"$staging/etc/apt/sources.list"
        rm -f "$staging/var/cache/apt/archives/"*.deb
        chmod 755 "$staging"   # mktemp's 0700 would become the root folder's
        tar -C "$staging" --numeric-owner -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
        rm -rf "$staging" "$staging.log"
    fi
    tar -C "$dir" --numeric-owner -xzf "$tarball" && chmod 755 "$dir"
}

debian_root_mount() {
    local dir=$1 m
    for m in proc sys dev dev/pts; do
        mkdir -p "$dir/$m"
        mountpoint -q "$dir/$m" || mount --bind "/$m" "$dir/$m"
    done
    cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

debian_root_umount() {
    local dir=$1 m
    for m in dev/pts dev sys proc; do
        mountpoint -q "$dir/$m" && umount -l "$dir/$m"
    done
    # Whatever else was bound in below the root (a cache, a source folder).
    grep -o " $dir/[^ ]*" /proc/mounts | sort -r | while read -r m; do umount -l "$m" 2>/dev/null; done
    return 0
}

debian_root_run() {
    local dir=$1; shift
    chroot "$dir" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
