# Sourced by korvane.sh and the Debian 13 stage: the Debian packages the build
# and the tests need, on Debian 12 (bookworm) and Debian 13 (trixie) alike.
# Where a package is named differently on the two, the name is chosen by the
# release this machine runs (KORVANE_DEBIAN_RELEASE, from /etc/os-release);
# an unversioned name is used wherever Debian has one, so that neither release
# is pinned to a compiler or library version.
#
# lv2-dev is the LV2 plug-in's one header; lilv-utils are the command-line LV2
# hosts the tests run it in; mda-lv2 puts other vendors' LV2 plug-ins on the
# machine, as on a musician's, so the tests must pick Korvane among them.
# nlohmann-json3-dev writes the renderer's reports (and reads them back
# strictly in the tests). libjack-jackd2-dev gives the Standalone apps their
# JACK device (the framework opens libjack itself at run time). clang and
# libclang-rt-dev build the sanitizer and fuzzing trees. debhelper and
# dpkg-dev make the Debian package; the rest of what debian/control asks for
# is installed from that file when the package is made.

KORVANE_DEBIAN_RELEASE=$( (. /etc/os-release 2>/dev/null && echo "${VERSION_ID%%.*}") || true)

# The Liberation 2 fonts (the metrics of Arial, which the look asks for):
# fonts-liberation2 on Debian 12, where fonts-liberation is the older 1.07;
# on Debian 13 fonts-liberation is version 2 and fonts-liberation2 only an
# empty package that points to it.
if [ "${KORVANE_DEBIAN_RELEASE:-12}" -ge 13 ] 2>/dev/null; then
    korvane_liberation_fonts=fonts-liberation
else
    korvane_liberation_fonts=fonts-liberation2
fi

KORVANE_PACKAGES=(g++ make cmake pkg-config ccache juce-modules-source libxcursor-dev libjack-jackd2-dev
                  libgtest-dev libgmock-dev libbenchmark-dev
                  xvfb xauth x11-utils "$korvane_liberation_fonts" fonts-inconsolata
                  clang libclang-rt-dev valgrind libfftw3-dev
                  python3-mido help2man librsvg2-bin dpkg-dev debhelper zip
                  lv2-dev lilv-utils mda-lv2 nlohmann-json3-dev)
