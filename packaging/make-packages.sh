#!/usr/bin/env bash
# Makes the release files from finished builds (./korvane.sh package builds
# them first and then calls this):
#   korvane_<version>_<arch>.deb          the Linux build, installed under /usr
#   Korvane-<version>-windows-x64.zip     the Windows VST3 bundle the Windows checks passed
#   SHA256SUMS
#
#   packaging/make-packages.sh BUILD_DIR DIST_DIR [WINDOWS_BUNDLE WINDOWS_MANIFEST]
#
# BUILD_DIR is a configured and built Release tree. WINDOWS_MANIFEST is the
# list of the bundle's files with their SHA-256 that windows/check.sh writes
# when every check passed: the archive is refused unless the bundle still
# holds exactly those bytes. Without the two, only the Debian package is made.
set -euo pipefail

BUILD=$(cd "$1" && pwd) DIST=$2 WIN_BUNDLE=${3:-} WIN_MANIFEST=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "package: $*" >&2; exit 1; }

control_in="$BUILD/packaging/control"
[ -f "$control_in" ] || fail "$BUILD is not a configured build tree (no packaging/control)"
VERSION=$(sed -n 's/^Version: //p' "$control_in")
ARCH=$(dpkg --print-architecture)
[ -n "$VERSION" ] || fail "no version in $control_in"

# The file times inside both archives are those of the last commit, so the
# same sources give the same packages.
SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$DIST"
DIST=$(cd "$DIST" && pwd)

# ---------------------------------------------------------------------------
# Debian package
deb="korvane_${VERSION}_${ARCH}.deb"
root="$WORK/deb"
DESTDIR="$root" cmake --install "$BUILD" --prefix /usr --strip >/dev/null

# Debian's modes: directories and programs 0755, everything else (the plug-in
# modules too, which are loaded, not run) 0644.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

mkdir "$root/DEBIAN"
elves=()
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] && elves+=("$file")
done < <(find "$root/usr" -type f -print0 | sort -z)
[ ${#elves[@]} -gt 0 ] || fail "no binaries installed from $BUILD"

# Library dependencies as dpkg-shlibdeps reads them from the binaries (it
# wants a source package's debian/control to exist, so give it an empty one).
mkdir "$WORK/shlibs" "$WORK/shlibs/debian"
: >"$WORK/shlibs/debian/control"
shlibs=$(cd "$WORK/shlibs" && dpkg-shlibdeps -O "${elves[@]}" | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || fail "dpkg-shlibdeps found no library dependencies"

installed_size=$(du -s -k --apparent-size "$root/usr" | cut -f1)
awk -v shlibs="$shlibs" -v arch="$ARCH" -v size="$installed_size" '
    {
        at = index($0, "${shlibs:Depends}")
        print at ? substr($0, 1, at - 1) shlibs substr($0, at + length("${shlibs:Depends}")) : $0
    }
    /^Version:/ { print "Architecture: " arch; print "Installed-Size: " size }
' "$control_in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

rm -f "$DIST"/korvane_*.deb "$DIST"/Korvane-*-windows-x64.zip "$DIST/SHA256SUMS"
dpkg-deb --root-owner-group -Zxz --build "$root" "$DIST/$deb" >/dev/null
echo "package: $DIST/$deb ($(du -h "$DIST/$deb" | cut -f1))"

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
