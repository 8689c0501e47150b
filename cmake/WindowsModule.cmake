# Windows branch of the plug-in build, read after the plug-in target exists:
# the module's version resource and the Windows host check.

# The framework's CMake adds a version resource only to applications, so the
# VST3 DLL would show no version, company or description in Explorer.
set(KORVANE_RC_COMPANY "Velmorin")
set(KORVANE_RC_PRODUCT "Korvane")
set(KORVANE_RC_FILENAME "Korvane.vst3")
configure_file(${CMAKE_SOURCE_DIR}/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/korvane_version.rc @ONLY)
target_sources(Korvane_VST3 PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/korvane_version.rc)

add_subdirectory(${CMAKE_SOURCE_DIR}/windows/host ${CMAKE_BINARY_DIR}/windows-host)

# The shipped DLL carries no debug information (half its size).
target_link_options(Korvane_VST3 PRIVATE $<$<CONFIG:Release>:-s>)
