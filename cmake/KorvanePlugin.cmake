# The plug-in: one processor built as VST3 and Standalone from the same
# shared code, which the tests and command-line tools link as well so the
# framework modules are compiled once per build tree; and the LV2 plug-in,
# built without the framework around the same engine, parameter table and
# block routine (plugin/lv2).

# Debian's framework package: 7.0.5 on Debian 12, 8.0.6 on Debian 13. Its
# config file accepts only its own exact version, so none is asked for here;
# older releases are refused below.
find_package(JUCE CONFIG REQUIRED)
if(JUCE_VERSION VERSION_LESS 7.0.5)
    message(FATAL_ERROR "Korvane needs the JUCE framework 7.0.5 or later; found ${JUCE_VERSION}")
endif()
message(STATUS "JUCE framework ${JUCE_VERSION} (${JUCE_MODULES_DIR})")

# Settings every target that compiles the framework modules shares: the
# plug-in's shared code and the hosts the tests load it in.
set(KORVANE_FRAMEWORK_DEFINITIONS JUCE_LOG_ASSERTIONS=$<BOOL:${KORVANE_LOG_ASSERTIONS}>)
set(KORVANE_FORMATS VST3 Standalone)
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsLibraries.cmake)   # cross-built VST3: static libraries, no pkg-config
else()
find_package(PkgConfig REQUIRED)
# Debian removed the framework's bundled copies of these.
pkg_check_modules(JUCE_DEBIAN_LIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg)
endif()

# The web site is the VST3 factory URL, and both addresses are opened by the
# about panel: refuse anything but an https address.
foreach(setting KORVANE_WEBSITE_URL KORVANE_DONATION_URL)
    if(NOT "${${setting}}" MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[^ \"<>]*)?$")
        message(FATAL_ERROR "${setting} must be an https:// address, not '${${setting}}'")
    endif()
endforeach()

# The LV2 plug-in's permanent identity. Hosts store it in every session, so
# it is no build setting and never changes (nor do the port symbols).
set(KORVANE_LV2_URI "urn:velmorin:korvane")
set(KORVANE_LIVE_LV2_URI "urn:velmorin:korvane-live")

file(GLOB KORVANE_OWN_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/plugin/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/style/*.cpp)
set_source_files_properties(${KORVANE_OWN_SOURCES} PROPERTIES COMPILE_OPTIONS "${KORVANE_WARNING_FLAGS}")

# korvane_add_product(TARGET NAME PLUGIN_CODE [LIVE]): one product, its VST3
# and Standalone from the same processor, editor and engine. The products
# differ in their names, their plug-in codes (from which the VST3 class ids
# derive: hosts store them in projects, so neither ever changes) and, with
# LIVE, the engine's timing (KORVANE_LIVE picks it in createPluginFilter).
function(korvane_add_product target name code)
    cmake_parse_arguments(PRODUCT "LIVE" "" "" ${ARGN})
    string(REPLACE " " "" file_name "${name}")

    juce_add_plugin(${target}
        PRODUCT_NAME "${file_name}"
        PLUGIN_NAME "${name}"
        COMPANY_NAME "Velmorin"
        COMPANY_WEBSITE "${KORVANE_WEBSITE_URL}"
        PLUGIN_MANUFACTURER_CODE Vlm1
        PLUGIN_CODE ${code}
        FORMATS ${KORVANE_FORMATS}
        VST3_CATEGORIES Fx "Pitch Shift"
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)

    juce_generate_juce_header(${target})
    target_sources(${target} PRIVATE ${KORVANE_OWN_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})

    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0   # class ids derive from the codes; hosts store them in projects
        # The MIDI input takes notes only: no hidden controller parameters beside
        # the nine, whose list hosts store with their automation.
        JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0   # the framework build is the GPL edition
        ${KORVANE_FRAMEWORK_DEFINITIONS}
        KORVANE_WEBSITE_URL="${KORVANE_WEBSITE_URL}"
        KORVANE_DONATION_URL="${KORVANE_DONATION_URL}")
    if(PRODUCT_LIVE)
        target_compile_definitions(${target} PRIVATE KORVANE_LIVE=1)
    endif()

    if(TARGET ${target}_Standalone)
        # The app is the framework's window and plug-in holder, made by our
        # own app class so that JACK's devices keep the channels chosen
        # whatever is connected (plugin/framework/StandaloneApp.cpp).
        set(app_sources
            ${CMAKE_SOURCE_DIR}/plugin/framework/StandaloneApp.cpp
            ${CMAKE_SOURCE_DIR}/plugin/framework/FixedChannelDevice.cpp)
        target_sources(${target}_Standalone PRIVATE ${app_sources})
        set_source_files_properties(${app_sources}
            PROPERTIES COMPILE_OPTIONS "${KORVANE_WARNING_FLAGS}")
        target_compile_definitions(${target}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    endif()

    if(KORVANE_SHARED_FRAMEWORK)
        # The framework modules come compiled from korvane_framework (below);
        # only the audio devices are compiled per product: the JACK client the
        # Standalone app opens carries the product's name.
        target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/plugin/framework/ProductAudioDevices.cpp)
        target_link_libraries(${target} PRIVATE korvane_framework_usage)
    else()
        target_link_libraries(${target} PRIVATE juce::juce_audio_utils)
    endif()
    target_link_libraries(${target}
        PRIVATE
            PkgConfig::JUCE_DEBIAN_LIBS
        PUBLIC
            korvane_engine
            juce::juce_recommended_config_flags)
endfunction()

# The framework modules are the bulk of the build. Compiled into each product
# they would be compiled twice per tree for the same code, so on Linux they are
# compiled once, into korvane_framework, which both products (and through
# Korvane's shared code the renderer and the tests) link. The cross-built
# Windows modules keep their own copies: there the accessibility name the
# framework gives a window is the product's, set at compile time.
if(WIN32)
    set(KORVANE_SHARED_FRAMEWORK OFF)
else()
    set(KORVANE_SHARED_FRAMEWORK ON)
endif()

korvane_add_product(Korvane "Korvane" Krv6)
korvane_add_product(KorvaneLive "Korvane Live" Krv7 LIVE)

if(KORVANE_SHARED_FRAMEWORK)
    # The settings the modules are compiled with: the products' own, less those
    # that name the product (which only the product's wrappers and its audio
    # devices read). The two products must agree on everything else, or one
    # copy of the modules could not serve both.
    set(product_specific "^(JucePlugin_(Name|Desc|PluginCode|AUExportPrefix|AUExportPrefixQuoted|CFBundleIdentifier|AAXIdentifier|ARAFactoryID|ARADocumentArchiveID)|KORVANE_LIVE)=")
    foreach(product Korvane KorvaneLive)
        get_target_property(definitions ${product} COMPILE_DEFINITIONS)
        list(FILTER definitions EXCLUDE REGEX "${product_specific}")
        string(REPLACE "TARGET_PROPERTY:${product}," "TARGET_PROPERTY:Korvane," definitions "${definitions}")
        set(${product}_framework_definitions "${definitions}")
    endforeach()
    if(NOT Korvane_framework_definitions STREQUAL KorvaneLive_framework_definitions)
        message(FATAL_ERROR "Korvane and Korvane Live compile the framework with different settings:\n"
            "  ${Korvane_framework_definitions}\n  ${KorvaneLive_framework_definitions}")
    endif()

    # The framework 8 links each product's shared code to the plug-in client
    # module, and through its dependencies to every module's sources, which
    # would compile them into each product again. The products keep what the
    # client module gives code that uses it (its settings and include folders)
    # and take the modules from korvane_framework. (With 7.0.5 the shared code
    # links only the client's utilities, which have no dependencies.)
    add_library(korvane_plugin_client_usage INTERFACE)
    target_compile_definitions(korvane_plugin_client_usage INTERFACE
        $<TARGET_PROPERTY:juce::juce_audio_plugin_client,INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories(korvane_plugin_client_usage INTERFACE
        $<TARGET_PROPERTY:juce::juce_audio_plugin_client,INTERFACE_INCLUDE_DIRECTORIES>)
    foreach(product Korvane KorvaneLive)
        get_target_property(libraries ${product} LINK_LIBRARIES)
        if("juce::juce_audio_plugin_client" IN_LIST libraries)
            list(REMOVE_ITEM libraries juce::juce_audio_plugin_client)
            list(APPEND libraries korvane_plugin_client_usage)
            set_property(TARGET ${product} PROPERTY LINK_LIBRARIES "${libraries}")
        endif()
    endforeach()

    add_library(korvane_framework STATIC)
    target_link_libraries(korvane_framework
        PRIVATE juce::juce_audio_utils PkgConfig::JUCE_DEBIAN_LIBS
        PUBLIC juce::juce_recommended_config_flags)
    target_compile_definitions(korvane_framework PRIVATE ${Korvane_framework_definitions})
    set_target_properties(korvane_framework PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
    # The audio devices are the products' own (ProductAudioDevices.cpp).
    set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
        PROPERTIES HEADER_FILE_ONLY ON)

    # What code built on the framework needs from it, without its sources: the
    # modules' include folders and settings, and the library itself.
    add_library(korvane_framework_usage INTERFACE)
    target_include_directories(korvane_framework_usage INTERFACE $<TARGET_PROPERTY:korvane_framework,INCLUDE_DIRECTORIES>)
    target_compile_definitions(korvane_framework_usage INTERFACE
        $<FILTER:$<TARGET_PROPERTY:korvane_framework,COMPILE_DEFINITIONS>,EXCLUDE,^JucePlugin_|^JUCE_SHARED_CODE=|^JUCE_STANDALONE_APPLICATION=>)
    target_link_libraries(korvane_framework_usage INTERFACE korvane_framework)
endif()

if(NOT WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/../plugin/lv2/Lv2Plugin.cmake)

    # The Standalone apps offer a JACK server among their audio devices, as
    # Linux musicians expect of a tracking tool. Only the framework's audio
    # device code reads the switch (it opens libjack at run time, so nothing
    # links against it): set on that one source, the rest of each product is
    # not compiled again for it.
    find_path(KORVANE_JACK_INCLUDE_DIR jack/jack.h REQUIRED)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/plugin/framework/ProductAudioDevices.cpp
        PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)
endif()

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsModule.cmake)   # version resource, Windows host check
endif()

# Links a target against the shared plug-in code (processor, editor, style
# and the framework modules) without compiling the modules again.
function(korvane_link_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Korvane,INCLUDE_DIRECTORIES>
        ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE Korvane)
endfunction()
