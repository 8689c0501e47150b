# Windows branch of the plug-in build, read after the plug-in targets exist:
# each product's version resource, and the Windows host check.

# The framework's CMake adds a version resource only to applications, so a
# VST3 DLL would show no version, company or description in Explorer. Each
# product's module names itself: Korvane / Korvane.vst3, Korvane Live /
# KorvaneLive.vst3.
function(korvane_windows_module target)
    get_target_property(product_name ${target} JUCE_PLUGIN_NAME)
    get_target_property(file_name ${target} JUCE_PRODUCT_NAME)
    set(KORVANE_RC_COMPANY "Velmorin")
    set(KORVANE_RC_PRODUCT "${product_name}")
    set(KORVANE_RC_FILENAME "${file_name}.vst3")
    configure_file(${CMAKE_SOURCE_DIR}/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target}_VST3 PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)

    # The shipped DLL carries no debug information (half its size).
    target_link_options(${target}_VST3 PRIVATE $<$<CONFIG:Release>:-s>)
endfunction()

korvane_windows_module(Korvane)
korvane_windows_module(KorvaneLive)

add_subdirectory(${CMAKE_SOURCE_DIR}/windows/host ${CMAKE_BINARY_DIR}/windows-host)
