#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet (through sudo
# when not run as root). Used by korvane.sh and windows/check.sh.
#
#   scripts/install-packages.sh PACKAGE...
#   scripts/install-packages.sh --build-deps SOURCE_DIR
#       what dpkg-buildpackage needs to build SOURCE_DIR's debian/ (its
#       Build-Depends, and build-essential, which dpkg-buildpackage always
#       asks for), read from debian/control itself so no list here can drift
#       from it
set -euo pipefail

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# Another install on the machine may hold the package lock: wait for it.
lock=(-o DPkg::Lock::Timeout=900)
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" "$@"; }

if [ "${1:-}" = --build-deps ]; then
    source_dir=$(cd "$2" && pwd)
    # The package is built without running its tests (the nocheck profile).
    if ! dpkg-checkbuilddeps -P nocheck "$source_dir/debian/control" >/dev/null 2>&1; then
        echo "==> Installing the build dependencies of $source_dir/debian/control"
        apt_get update
        apt_get build-dep -y --no-install-recommends -P nocheck "$source_dir"
    fi
    exit 0
fi

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "==> Installing: ${missing[*]}"
    apt_get update
    apt_get install -y --no-install-recommends "${missing[@]}"
fi
