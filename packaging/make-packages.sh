#!/usr/bin/env bash
# Makes the release files (./korvane.sh package calls this):
#   korvane_<version>_<arch>.deb          dpkg-buildpackage with debian/: the
#                                         Release tree, installed under /usr
#   Korvane-<version>-windows-x64.zip     the Windows VST3 bundle the Windows checks passed
#   SHA256SUMS
#
#   packaging/make-packages.sh DIST_DIR [WINDOWS_BUNDLE WINDOWS_MANIFEST]
#
# debian/rules configures and builds the Release tree of scripts/build-trees.sh
# (on a warm tree: nothing to compile) and packages what `cmake --install`
# installs from it. The tests of that tree are the test run's Release stage,
# not a step of making the release files (nocheck).
# WINDOWS_MANIFEST is the list of the bundle's files with their SHA-256 that
# windows/check.sh writes when every check passed: the archive is refused
# unless the bundle still holds exactly those bytes. Without the two, only the
# Debian package is made.
set -euo pipefail

DIST=$1 WIN_BUNDLE=${2:-} WIN_MANIFEST=${3:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/build-trees.sh"
BUILD=$KORVANE_RELEASE_TREE

fail() { echo "package: $*" >&2; exit 1; }

VERSION=$(cd "$ROOT" && dpkg-parsechangelog --show-field Version)
ARCH=$(dpkg --print-architecture)
[ -n "$VERSION" ] || fail "no version in debian/changelog"

# No file time inside either archive is later than the last commit (the zip's
# are set to it, dpkg-deb brings later ones back to it), so the same sources
# built after that commit give the same packages.
SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$DIST"
DIST=$(cd "$DIST" && pwd)

# ---------------------------------------------------------------------------
# Debian package
# dpkg-buildpackage writes its files next to the clone (..); the .deb, the
# .buildinfo and the .changes go to a scratch folder instead, and only the
# .deb is kept (the other two serve an upload to an archive).
deb="korvane_${VERSION}_${ARCH}.deb"
out="$WORK/debian-build"
mkdir "$out"
rm -f "$DIST"/korvane_*.deb "$DIST"/Korvane-*-windows-x64.zip "$DIST/SHA256SUMS"
started=$SECONDS
(cd "$ROOT" && KORVANE_DEB_DIR="$out" DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage --build=binary --no-sign --build-profiles=nocheck --jobs-try="$KORVANE_JOBS" \
        --buildinfo-file="$out/korvane.buildinfo" --buildinfo-option=-u"$out" \
        --changes-file="$out/korvane.changes" --changes-option=-u"$out") ||
    fail "dpkg-buildpackage failed"
[ -f "$out/$deb" ] || fail "dpkg-buildpackage made no $deb"
mv "$out/$deb" "$DIST/$deb"
echo "package: $DIST/$deb ($(du -h "$DIST/$deb" | cut -f1), dpkg-buildpackage $((SECONDS - started)) s)"

if [ -z "$WIN_BUNDLE" ]; then
    (cd "$DIST" && sha256sum "$deb" >SHA256SUMS)
    echo "package: $DIST/SHA256SUMS (no Windows archive)"
    exit 0
fi

# ---------------------------------------------------------------------------
# Windows archive
zip_name="Korvane-${VERSION}-windows-x64.zip"
[ -d "$WIN_BUNDLE" ] || fail "no Windows bundle at $WIN_BUNDLE (run windows/check.sh)"
[ -f "$WIN_MANIFEST" ] || fail "the Windows checks have not passed for $WIN_BUNDLE (run windows/check.sh)"
bundle_parent=$(dirname "$WIN_BUNDLE")
bundle_name=$(basename "$WIN_BUNDLE")
(cd "$bundle_parent" && sha256sum --check --strict --quiet "$WIN_MANIFEST") ||
    fail "$WIN_BUNDLE changed since the Windows checks passed (run windows/check.sh)"
(cd "$bundle_parent" && find "$bundle_name" -type f | LC_ALL=C sort) >"$WORK/bundle-files"
awk '{ sub(/^[^ ]+ [ *]/, ""); print }' "$WIN_MANIFEST" | LC_ALL=C sort >"$WORK/checked-files"
cmp -s "$WORK/bundle-files" "$WORK/checked-files" ||
    fail "$WIN_BUNDLE holds other files than the Windows checks saw (run windows/check.sh)"

zip_root="$WORK/zip"
mkdir "$zip_root"
cp -R "$WIN_BUNDLE" "$zip_root/"
# Notes for Windows users, with Windows line ends.
sed 's/$/\r/' "$BUILD/packaging/windows-install.txt" >"$zip_root/INSTALL.txt"
sed 's/$/\r/' "$ROOT/LICENSE" >"$zip_root/LICENSE.txt"
find "$zip_root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$zip_root" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -9 "$DIST/$zip_name" -@)
echo "package: $DIST/$zip_name ($(du -h "$DIST/$zip_name" | cut -f1))"

(cd "$DIST" && sha256sum "$deb" "$zip_name" >SHA256SUMS)
echo "package: $DIST/SHA256SUMS"
