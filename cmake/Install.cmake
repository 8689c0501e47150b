# Install rules: every artefact where a Linux system keeps it.
#
#   cmake --install build-release --strip                   # /usr/local
#   cmake --install build-release --prefix /usr --strip     # what the Debian package holds (debian/rules)
#
# The plug-in folders are relative to the prefix unless given as absolute
# paths; a per-user install points them at the folders hosts scan in the home
# directory (see README, "Install"):
#   -DKORVANE_VST3_INSTALL_DIR=$HOME/.vst3 -DKORVANE_LV2_INSTALL_DIR=$HOME/.lv2
# The bundles are installed from their folders, so whatever a format target
# puts in its bundle is installed with it.

# Only native builds of the products install; a sanitizer or fuzzing build is
# for testing, never for users.
if(CMAKE_CROSSCOMPILING OR NOT KORVANE_BUILD_PLUGIN OR NOT TARGET korvane-render OR KORVANE_SANITIZE OR KORVANE_FUZZ)
    return()
endif()

include(GNUInstallDirs)

set(KORVANE_VST3_INSTALL_DIR "lib/vst3" CACHE STRING
    "Folder the VST3 bundle is installed into (relative to the prefix, or absolute)")
set(KORVANE_LV2_INSTALL_DIR "lib/lv2" CACHE STRING
    "Folder the LV2 bundle is installed into (relative to the prefix, or absolute)")

# The package's name in the system folders (documentation, icon, desktop entry).
# The Debian package itself is made by debian/rules from what these rules
# install (debian/control holds its name, maintainer and dependencies).
set(KORVANE_PACKAGE_NAME korvane)
set(korvane_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${KORVANE_PACKAGE_NAME}")
set(korvane_artefacts "${CMAKE_BINARY_DIR}/Korvane_artefacts/$<CONFIG>")
set(korvane_live_artefacts "${CMAKE_BINARY_DIR}/KorvaneLive_artefacts/$<CONFIG>")
set(korvane_packaging "${CMAKE_SOURCE_DIR}/packaging")
set(korvane_generated "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${korvane_generated}")

# -- Plug-ins and programs -----------------------------------------------------
install(DIRECTORY "${korvane_artefacts}/VST3/Korvane.vst3" "${korvane_live_artefacts}/VST3/KorvaneLive.vst3"
        DESTINATION "${KORVANE_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${korvane_artefacts}/LV2/Korvane.lv2" "${korvane_live_artefacts}/LV2/KorvaneLive.lv2"
        DESTINATION "${KORVANE_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
# Commands are lower case on Linux; the apps are "korvane" and "korvane-live" on the PATH.
install(PROGRAMS "$<TARGET_FILE:Korvane_Standalone>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME korvane)
install(PROGRAMS "$<TARGET_FILE:KorvaneLive_Standalone>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME korvane-live)
install(PROGRAMS "$<TARGET_FILE:korvane-render>" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# -- Desktop entry, icon, manual pages -----------------------------------------
install(FILES "${korvane_packaging}/korvane.desktop" "${korvane_packaging}/korvane-live.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${korvane_packaging}/korvane.svg"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps")

set(korvane_generated_files "")

# Bitmap sizes for desktops and menus that do not scale the vector icon.
find_program(KORVANE_RSVG_CONVERT rsvg-convert)
if(KORVANE_RSVG_CONVERT)
    foreach(size 16 24 32 48 64 128 256)
        set(png "${korvane_generated}/icons/${size}x${size}/korvane.png")
        add_custom_command(OUTPUT "${png}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${korvane_generated}/icons/${size}x${size}"
            COMMAND "${KORVANE_RSVG_CONVERT}" --width ${size} --height ${size} --output "${png}"
                    "${korvane_packaging}/korvane.svg"
            DEPENDS "${korvane_packaging}/korvane.svg"
            VERBATIM)
        list(APPEND korvane_generated_files "${png}")
        install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
else()
    message(STATUS "rsvg-convert not found (Debian: librsvg2-bin): only the vector icon is installed")
endif()

# Manual pages, compressed as man-db expects them in a package. The renderer's
# page is its own --help, so it never disagrees with the program.
find_program(KORVANE_GZIP gzip REQUIRED)
function(korvane_compressed_copy source output)   # gzip -9n, no name or time stamp inside
    get_filename_component(name "${output}" NAME_WLE)
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${korvane_generated}/${name}"
        COMMAND "${KORVANE_GZIP}" -9 -n -f "${korvane_generated}/${name}"
        DEPENDS "${source}"
        VERBATIM)
endfunction()

foreach(app korvane korvane-live)
    configure_file("${korvane_packaging}/${app}.1.in" "${korvane_generated}/${app}.1.in.out" @ONLY)
    set(app_page "${korvane_generated}/${app}.1.gz")
    korvane_compressed_copy("${korvane_generated}/${app}.1.in.out" "${app_page}")
    list(APPEND korvane_generated_files "${app_page}")
    install(FILES "${app_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()

find_program(KORVANE_HELP2MAN help2man)
if(KORVANE_HELP2MAN)
    set(render_page "${korvane_generated}/korvane-render.1")
    add_custom_command(OUTPUT "${render_page}.gz"
        COMMAND "${KORVANE_HELP2MAN}" --no-info
                --name "correct the pitch of audio files as the Korvane plug-in does"
                --version-string "${PROJECT_VERSION}"
                --include "${korvane_packaging}/korvane-render.h2m"
                --output "${render_page}" "$<TARGET_FILE:korvane-render>"
        COMMAND "${KORVANE_GZIP}" -9 -n -f "${render_page}"
        DEPENDS korvane-render "${korvane_packaging}/korvane-render.h2m"
        VERBATIM)
    list(APPEND korvane_generated_files "${render_page}.gz")
    install(FILES "${render_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
    message(STATUS "help2man not found (Debian: help2man): korvane-render gets no manual page")
endif()

# -- Documentation ---------------------------------------------------------------
# The copyright file is Debian's machine-readable one, which names the licences
# of everything built in; the package's changelog is debian/changelog, which
# dh_installchangelogs installs.
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/debian/copyright"
        DESTINATION "${korvane_docdir}")
# README shows the demo's picture by a path relative to itself.
install(FILES "${CMAKE_SOURCE_DIR}/tools/render/docs/demo-pitch.png"
        DESTINATION "${korvane_docdir}/tools/render/docs")

add_custom_target(korvane_install_files ALL DEPENDS ${korvane_generated_files})
if(TARGET korvane_products)
    add_dependencies(korvane_products korvane_install_files)
endif()

# The note that goes into the Windows archive beside the VST3 bundle.
configure_file("${korvane_packaging}/windows-install.txt.in" "${korvane_generated}/windows-install.txt" @ONLY)

# -- Stripping -------------------------------------------------------------------
# `--strip` strips every installed ELF file, the plug-in modules inside their
# bundles as well, the way Debian's own packaging tools do.
install(CODE "set(korvane_strip \"${CMAKE_STRIP}\")")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP AND korvane_strip)
        foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)   # listed without DESTDIR
            set(file "$ENV{DESTDIR}${file}")
            if(IS_SYMLINK "${file}" OR IS_DIRECTORY "${file}")
                continue()
            endif()
            file(READ "${file}" magic LIMIT 4 HEX)
            if(magic STREQUAL "7f454c46")
                execute_process(COMMAND "${korvane_strip}" --strip-unneeded
                                        --remove-section=.comment --remove-section=.note "${file}"
                                COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endforeach()
    endif()
]])
