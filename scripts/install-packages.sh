#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet (through sudo
# when not run as root). Used by korvane.sh and windows/check.sh.
set -euo pipefail

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    echo "==> Installing: ${missing[*]}"
    # Another install on the machine may hold the package lock: wait for it.
    lock=(-o DPkg::Lock::Timeout=900)
    as_root apt-get "${lock[@]}" update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
fi
