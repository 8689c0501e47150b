#!/usr/bin/env bash
# The release files as users get them. Makes them with ./korvane.sh package
# from the test run's Release tree, with the Windows bundles as windows/check.sh
# last passed them in this clone (none: the Debian package alone), then:
#  - lintian, Debian's package checker, finds no error or warning in the .deb;
#  - debian/rules refuses to package when debian/changelog's version is not
#    the project's;
#  - the .deb puts files only into the standard folders and depends on the
#    package of every library its binaries link or open;
#  - unpacked into an empty root: every binary finds its libraries,
#    korvane-render --demo runs, the installed VST3 and LV2 load in the
#    framework's hosts, the desktop entry validates, the manual pages render;
#  - the zip holds exactly the Windows bundles the checks passed, Korvane's and
#    Korvane Live's, plus its note and the licence; SHA256SUMS matches the
#    files made.
# Runs after the test trees are built (it needs the host test of build/), and
# after the Windows checks when they are a stage.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
started=$SECONDS
BUILD=${KORVANE_DEBUG_TREE:-$ROOT/build}          # the host test program
RELEASE=${KORVANE_RELEASE_TREE:-$ROOT/build-release}   # what the package is made of
WIN=${KORVANE_WIN_BUILD:-$ROOT/build-win}
DIST="$ROOT/dist"

"$ROOT/scripts/install-packages.sh" lintian desktop-file-utils man-db unzip binutils || exit 1

if ! KORVANE_REUSE_WINDOWS_CHECKS=1 "$ROOT/korvane.sh" package; then
    echo "package: FAILED to make the release files" >&2
    exit 1
fi

source "$ROOT/scripts/expect.sh"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$RELEASE/CMakeCache.txt")
arch=$(dpkg --print-architecture)
debian_release=$(. /etc/os-release && echo "${VERSION_ID%%.*}")
deb="$DIST/korvane_${version}+deb${debian_release}_${arch}.deb"
zip="$DIST/Korvane-${version}-windows-x64.zip"
# The Windows stage, when it runs before this one, leaves the checksums of the
# bundle it passed; without it there is no Windows archive to check.
manifest="$WIN/checks/validated-bundle.sha256"
released=("$deb")
[ -f "$manifest" ] && released+=("$zip")
echo "--- $(printf '%s ' "${released[@]##*/}")(version $version from the build)"
expect "the release files are in dist/" test -s "$deb" -a \( ! -f "$manifest" -o -s "$zip" \)
expect "SHA256SUMS matches them, and only them" bash -c 'cd "$1" && shift && sha256sum --check --strict --quiet SHA256SUMS &&
    test "$(cut -d" " -f3 SHA256SUMS | sort | tr "\n" " ")" = "$(printf "%s\n" "${@##*/}" | sort | tr "\n" " ")"' \
    _ "$DIST" "${released[@]}"

# ---------------------------------------------------------------------------
echo "--- the Debian package"
field() { dpkg-deb --field "$deb" "$1"; }
expect "Package korvane, Version $version+deb$debian_release, Architecture $arch, Section sound" test \
    "$(field Package) $(field Version) $(field Architecture) $(field Section)" = "korvane $version+deb$debian_release $arch sound"
expect "Maintainer and Description set" test -n "$(field Maintainer)" -a -n "$(field Description)"

# The package's version comes from debian/changelog, the program's from
# CMakeLists.txt: a version raised in one place only must stop the package
# build. Its configure step, told the changelog holds another version, has to
# refuse and name both (the tree is configured as above: nothing to compile).
(cd "$ROOT" && make -s -f debian/rules override_dh_auto_configure DEB_VERSION_UPSTREAM="$version.1") \
    >"$WORK/version-guard.log" 2>&1
guard_status=$?
expect "debian/rules refuses a changelog version ($version.1) other than the project's" \
    bash -c 'test "$1" -ne 0 && grep -qF "sets version $2 but debian/changelog'"'"'s latest entry is $2.1" "$3"' \
    _ "$guard_status" "$version" "$WORK/version-guard.log"
[ "$guard_status" -ne 0 ] || sed 's/^/     /' "$WORK/version-guard.log"

lintian --display-info --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1
lintian_status=$?
sed 's/^/     /' "$WORK/lintian.log"
expect "lintian: no errors, no warnings" test "$lintian_status" -eq 0

# Directories the package may fill: where a Debian system keeps programs,
# plug-ins, menu entries, icons, manual pages and documentation.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||; s|/$||' | grep -v '^$' >"$WORK/paths"
outside=$(grep -Ev '^(usr|usr/bin(/[^/]+)?|usr/lib|usr/lib/(vst3|lv2)(/.*)?|usr/share|usr/share/(applications|icons|man|doc)(/.*)?)$' "$WORK/paths")
expect "files only in usr/bin, usr/lib/{vst3,lv2}, usr/share/{applications,icons,man,doc}${outside:+ (not: $(tr '\n' ' ' <<<"$outside"))}" \
    test -z "$outside"

root="$WORK/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"
elves=()
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] && elves+=("$file")
done < <(find "$root" -type f -print0 | sort -z)
echo "     binaries: $(printf '%s\n' "${elves[@]#"$root"}" | tr '\n' ' ')"
for want in /usr/bin/korvane /usr/bin/korvane-live /usr/bin/korvane-render; do
    expect "$want installed" test -x "$root$want"
done
for product in Korvane KorvaneLive; do
    expect "VST3 module in usr/lib/vst3/$product.vst3" \
        test -f "$root/usr/lib/vst3/$product.vst3/Contents/x86_64-linux/$product.so"
    expect "LV2 bundle with its manifest in usr/lib/lv2/$product.lv2" test -f "$root/usr/lib/lv2/$product.lv2/manifest.ttl"
done
expect "every binary stripped" bash -c '! readelf -S "$@" 2>/dev/null | grep -Eq "\.(symtab|debug_info)"' _ "${elves[@]}"

# Every library a binary links (NEEDED) must come from a package the .deb
# depends on; one it opens by name (the framework opens the X11 libraries
# itself) from a package it depends on or, if optional, recommends.
list_of() { field "$1" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | tr '\n' ' '; }
depends=" $(list_of Depends) "
recommends=" $(list_of Recommends) "
echo "     depends:$depends"
echo "     recommends:$recommends"
# What apt would install with the package, so the libraries can be looked up.
"$ROOT/scripts/install-packages.sh" $depends $recommends >/dev/null || exit 1
owner_of() {   # the installed package that holds library $1 (as the loader finds it)
    local path candidate
    path=$(ldconfig -p | awk -v n="$1" '$1 == n && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || return 0
    for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr${path#/usr}"; do
        dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
    done
    return 0
}
missing=""
unresolved=""
for elf in "${elves[@]}"; do
    unresolved="$unresolved $(ldd "$elf" | awk '/not found/ { print $1 }' | tr '\n' ' ')"
    linked=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for name in $linked; do
        owner=$(owner_of "$name")
        [ -n "$owner" ] && [[ "$depends" == *" $owner "* ]] || missing="$missing $name(${owner:-no package})"
    done
    for name in $(strings -a "$elf" | grep -Ex 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | sort -u); do
        owner=$(owner_of "$name")
        [ -n "$owner" ] && [[ "$depends$recommends" == *" $owner "* ]] || missing="$missing $name(${owner:-no package})"
    done
done
unresolved=$(tr ' ' '\n' <<<"$unresolved" | sort -u | tr '\n' ' ')
missing=$(tr ' ' '\n' <<<"$missing" | sort -u | tr '\n' ' ')
[ -z "${unresolved// /}" ] || unresolved_note=" (not found: $unresolved)"
expect "every library the binaries link is found${unresolved_note:-}" test -z "${unresolved// /}"
expect "Depends (or Recommends, for those opened by name) names the package of each library" test -z "${missing// /}"
[ -z "${missing// /}" ] || echo "     missing: $missing"

# ---------------------------------------------------------------------------
echo "--- the unpacked package, run from its root"
render="$root/usr/bin/korvane-render"
expect "korvane-render --version says $version" test "$("$render" --version 2>&1)" = "korvane-render $version"
if timeout 300 "$render" --quiet --demo "$WORK/demo" >"$WORK/demo.log" 2>&1; then demo_status=0; else demo_status=$?; fi
expect "korvane-render --demo runs (exit $demo_status)" test "$demo_status" -eq 0
for output in input.wav corrected.wav pitch.png report.json; do
    expect "  demo wrote $output" test -s "$WORK/demo/$output"
done
[ "$demo_status" -eq 0 ] || tail -n 20 "$WORK/demo.log"

host=$(find "$BUILD/tests/host" -type f -name korvane_host_test -perm -u+x 2>/dev/null | head -n 1)
if [ -z "$host" ]; then
    expect "host test built in $BUILD (KORVANE_BUILD_HOST_TEST=ON)" false
else
    # The hosts load the installed bundles: the VST3 from its folder, the LV2
    # by the URI it publishes in the installed lib/lv2. The host test takes a
    # Korvane_artefacts layout; link the installed folders into one.
    installed="$WORK/Korvane_artefacts"
    mkdir -p "$installed" "$WORK/empty-artefacts"
    ln -s "$root/usr/lib/vst3" "$installed/VST3"
    ln -s "$root/usr/lib/lv2" "$installed/LV2"
    # Korvane Live's artefacts sit beside Korvane's, as in a build tree: here
    # they are the same installed folders.
    ln -s "$installed" "$WORK/KorvaneLive_artefacts"
    KORVANE_TEST_ARTEFACTS="$installed" timeout 600 "$host" --gtest_filter='Formats/Hosted.*' >"$WORK/host.log" 2>&1
    host_status=$?
    grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' "$WORK/host.log" | sed 's/^/     /'
    hosted_vst3=$(grep -cE '^\[ +OK \] Formats/Hosted\..*/KorvaneVST3' "$WORK/host.log")
    hosted_lv2=$(grep -cE '^\[ +OK \] Formats/Hosted\..*/KorvaneLV2' "$WORK/host.log")
    live_vst3=$(grep -cE '^\[ +OK \] Formats/Hosted\..*/LiveVST3' "$WORK/host.log")
    live_lv2=$(grep -cE '^\[ +OK \] Formats/Hosted\..*/LiveLV2' "$WORK/host.log")
    expect "installed VST3 and LV2 of both products pass the framework's hosts (Korvane: $hosted_vst3 VST3, $hosted_lv2 LV2 tests; Korvane Live: $live_vst3 VST3, $live_lv2 LV2)" \
        test "$host_status" -eq 0 -a "$hosted_vst3" -gt 0 -a "$hosted_lv2" -gt 0 -a "$live_vst3" -gt 0 -a "$live_lv2" -gt 0
    expect "  none skipped" bash -c '! grep -q "SKIPPED \]" "$1"' _ "$WORK/host.log"
    [ "$host_status" -eq 0 ] || grep -v '^\[' "$WORK/host.log" | tail -n 30
    # And the host really looks where it is told: with nothing there it fails.
    expect "  the same tests fail on an empty folder" bash -c \
        '! KORVANE_TEST_ARTEFACTS="$1" timeout 300 "$2" --gtest_filter="Formats/Hosted.*" >/dev/null 2>&1' \
        _ "$WORK/empty-artefacts" "$host"
fi

for desktop in "$root"/usr/share/applications/korvane.desktop "$root"/usr/share/applications/korvane-live.desktop; do
    expect "desktop entry $(basename "$desktop") validates" desktop-file-validate "$desktop"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    expect "  its Exec ($exec_name) is an installed program" test -x "$root/usr/bin/$exec_name"
    expect "  its Icon ($icon_name) is installed as SVG and PNG" test -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" \
        -a -f "$root/usr/share/icons/hicolor/48x48/apps/$icon_name.png"
done
expect "  PNG icons have their folder's size" bash -c 'for png in "$1"/usr/share/icons/hicolor/*x*/apps/*.png; do
        size=$(basename "$(dirname "$(dirname "$png")")"); file "$png" | grep -q "PNG image data, ${size/x/ x }," || exit 1; done' _ "$root"

for program in "$root"/usr/bin/*; do
    page="$root/usr/share/man/man1/$(basename "$program").1.gz"
    if [ ! -f "$page" ]; then
        expect "manual page for $(basename "$program")" false
        continue
    fi
    LC_ALL=C MANWIDTH=80 man --warnings -l "$page" >"$WORK/$(basename "$program").txt" 2>"$WORK/page.err"
    expect "man -l $(basename "$page") renders without warnings" test $? -eq 0 -a ! -s "$WORK/page.err"
    expect "  its NAME line: $(basename "$program") - ..." grep -Eq "^ +$(basename "$program") +- [a-z]" "$WORK/$(basename "$program").txt"
    sed 's/^/     /' "$WORK/page.err"
done
expect "  korvane-render's page lists its options" bash -c 'grep -q -- "^ *--key" "$1" && grep -q -- "^ *--demo" "$1"' \
    _ "$WORK/korvane-render.txt"
expect "copyright and changelog in usr/share/doc/korvane" \
    test -f "$root/usr/share/doc/korvane/copyright" -a -f "$root/usr/share/doc/korvane/changelog.gz"
expect "README's picture where README points" \
    test -f "$root/usr/share/doc/korvane/$(grep -o 'tools/render/docs/[a-z-]*\.png' "$ROOT/README.md" | head -n 1)"

# ---------------------------------------------------------------------------
echo "--- the Windows archive"
if [ -f "$manifest" ]; then
    unzipped="$WORK/zip"
    unzip -q "$zip" -d "$unzipped"
    (cd "$unzipped" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$WORK/zip-files"
    { awk '{ sub(/^[^ ]+ [ *]/, ""); print }' "$manifest"; echo INSTALL.txt; echo LICENSE.txt; } | LC_ALL=C sort >"$WORK/want-files"
    for product in Korvane KorvaneLive; do
        expect "holds $product.vst3 with its module" grep -qx "$product.vst3/Contents/x86_64-win/$product.vst3" "$WORK/zip-files"
    done
    expect "holds the bundles' files, INSTALL.txt and LICENSE.txt, nothing else" cmp -s "$WORK/zip-files" "$WORK/want-files"
    expect "the bundles' bytes are those the Windows checks passed" \
        bash -c 'cd "$1" && sha256sum --check --strict --quiet "$2"' _ "$unzipped" "$manifest"
    expect "INSTALL.txt names the common VST3 folder" grep -q 'C:\\Program Files\\Common Files\\VST3' "$unzipped/INSTALL.txt"
else
    echo "skip no bundle has passed windows/check.sh in this clone, so there is no archive to check"
fi

echo
echo "package: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
