#!/usr/bin/env bash
# Makes the release files (./korvane.sh package calls this):
#   korvane_<version>+deb<N>_<arch>.deb   dpkg-buildpackage with debian/ on Debian N: the
#                                         Release tree, installed under /usr
#   Korvane-<version>-windows-x64.zip     the Windows VST3 bundles (Korvane and Korvane
#                                         Live) the Windows checks passed
#   SHA256SUMS
#
#   packaging/make-packages.sh DIST_DIR [WINDOWS_BUNDLE... WINDOWS_MANIFEST]
#
# debian/rules configures and builds the Release tree of scripts/build-trees.sh
# (on a warm tree: nothing to compile) and packages what `cmake --install`
# installs from it. The tests of that tree are the test run's Release stage,
# not a step of making the release files (nocheck).
# WINDOWS_MANIFEST is the list of the bundles' files with their SHA-256 that
# windows/check.sh writes when every check of every bundle passed (paths from
# the bundle folders' names, as they lie side by side in the archive): the
# archive is refused unless the bundles still hold exactly those bytes, and
# exactly those files. Without them, only the Debian package is made.
set -euo pipefail

DIST=$1
shift
WIN_BUNDLES=() WIN_MANIFEST=""
if [ $# -gt 0 ]; then
    WIN_MANIFEST=${!#}
    WIN_BUNDLES=("${@:1:$#-1}")
fi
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
# The package is for the Debian release it is made on (debian/rules adds
# +deb12 or +deb13 to the version).
DEBIAN_RELEASE=$(. /etc/os-release && echo "${VERSION_ID%%.*}")
deb="korvane_${VERSION}+deb${DEBIAN_RELEASE}_${ARCH}.deb"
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

if [ -z "$WIN_MANIFEST" ]; then
    (cd "$DIST" && sha256sum "$deb" >SHA256SUMS)
    echo "package: $DIST/SHA256SUMS (no Windows archive)"
    exit 0
fi

# ---------------------------------------------------------------------------
# Windows archive
zip_name="Korvane-${VERSION}-windows-x64.zip"
[ ${#WIN_BUNDLES[@]} -gt 0 ] || fail "a Windows manifest but no bundle"
[ -f "$WIN_MANIFEST" ] || fail "the Windows checks have not passed for ${WIN_BUNDLES[*]} (run windows/check.sh)"
# The bundles side by side, as in the archive: each checked against its lines
# of the manifest, and together exactly the files the manifest lists.
zip_root="$WORK/zip"
mkdir "$zip_root"
: >"$WORK/bundle-files"
for bundle in "${WIN_BUNDLES[@]}"; do
    [ -d "$bundle" ] || fail "no Windows bundle at $bundle (run windows/check.sh)"
    bundle_name=$(basename "$bundle")
    [ ! -e "$zip_root/$bundle_name" ] || fail "two Windows bundles named $bundle_name"
    grep -F "  $bundle_name/" "$WIN_MANIFEST" >"$WORK/manifest-lines" ||
        fail "the Windows checks have not passed for $bundle (run windows/check.sh)"
    (cd "$(dirname "$bundle")" && sha256sum --check --strict --quiet "$WORK/manifest-lines") ||
        fail "$bundle changed since the Windows checks passed (run windows/check.sh)"
    (cd "$(dirname "$bundle")" && find "$bundle_name" -type f) >>"$WORK/bundle-files"
    cp -R "$bundle" "$zip_root/"
done
LC_ALL=C sort -o "$WORK/bundle-files" "$WORK/bundle-files"
awk '{ sub(/^[^ ]+ [ *]/, ""); print }' "$WIN_MANIFEST" | LC_ALL=C sort >"$WORK/checked-files"
cmp -s "$WORK/bundle-files" "$WORK/checked-files" ||
    fail "the Windows bundles hold other files than the Windows checks saw (run windows/check.sh)"
# Notes for Windows users, with Windows line ends.
sed 's/$/\r/' "$BUILD/packaging/windows-install.txt" >"$zip_root/INSTALL.txt"
sed 's/$/\r/' "$ROOT/LICENSE" >"$zip_root/LICENSE.txt"
find "$zip_root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$zip_root" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -9 "$DIST/$zip_name" -@)
echo "package: $DIST/$zip_name ($(du -h "$DIST/$zip_name" | cut -f1))"

(cd "$DIST" && sha256sum "$deb" "$zip_name" >SHA256SUMS)
echo "package: $DIST/SHA256SUMS"
