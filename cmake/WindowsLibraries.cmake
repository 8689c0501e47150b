# Windows branch of the plug-in build, read before the plug-in target exists:
# the cross-compiled 64-bit VST3 needs the framework's image and compression
# libraries as static mingw builds, and pkg-config would hand it the Linux ones
# (it reads this machine's .pc files even when cross-compiling).
#
# png and jpeg come from windows/build-deps.sh (built from Debian's sources),
# zlib from Debian's libz-mingw-w64-dev. The same prefix holds FFTW, which the
# engine finds on its own: the toolchain file adds the prefix to the search
# roots.

set(KORVANE_WIN_DEPS_PREFIX "" CACHE PATH "Prefix holding static mingw libpng, libjpeg and FFTW (made by windows/build-deps.sh)")

foreach(lib libpng16.a libjpeg.a)
    if(NOT EXISTS "${KORVANE_WIN_DEPS_PREFIX}/lib/${lib}")
        message(FATAL_ERROR "KORVANE_WIN_DEPS_PREFIX='${KORVANE_WIN_DEPS_PREFIX}' has no lib/${lib}: "
                            "run windows/build-deps.sh and pass the prefix it prints")
    endif()
endforeach()

find_library(KORVANE_MINGW_ZLIB NAMES libz.a REQUIRED)

# Stands in for the target the Linux branch gets from pkg-config, so the
# plug-in and the Windows host check link the same way on both systems.
add_library(PkgConfig::JUCE_DEBIAN_LIBS INTERFACE IMPORTED)
target_include_directories(PkgConfig::JUCE_DEBIAN_LIBS INTERFACE "${KORVANE_WIN_DEPS_PREFIX}/include")
target_link_libraries(PkgConfig::JUCE_DEBIAN_LIBS INTERFACE
    "${KORVANE_WIN_DEPS_PREFIX}/lib/libpng16.a"
    "${KORVANE_WIN_DEPS_PREFIX}/lib/libjpeg.a"
    "${KORVANE_MINGW_ZLIB}")
# Debian's framework cannot fall back to its bundled FLAC and Ogg code, and
# the Windows build has no mingw builds of those libraries: a plug-in reads no
# audio files, so the readers are left out there.
target_compile_definitions(PkgConfig::JUCE_DEBIAN_LIBS INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# LV2 needs its manifest helper run on the build machine and the Standalone
# is not shipped for Windows.
set(KORVANE_FORMATS VST3)

enable_language(RC)
