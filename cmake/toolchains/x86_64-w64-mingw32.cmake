# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix). The posix flavour gives std::thread and
# std::mutex through winpthreads; everything the runtime needs is linked
# statically so the plug-in DLL loads without libstdc++/libgcc/winpthread DLLs
# sitting next to the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${KORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR     /usr/bin/${KORVANE_MINGW_TRIPLE}-ar     CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${KORVANE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLE})
# Static libraries prepared by windows/build-deps.sh are found like the
# toolchain's own (find_library and find_path search under each root).
if(KORVANE_WIN_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${KORVANE_WIN_DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)   # host tools (juceaide, ccache) are Linux programs
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's package is architecture-neutral CMake plus sources, and its
# build helper (juceaide) is a Linux program run on this machine, so the Linux
# package config is the right one even when cross-compiling: whichever version
# the release ships (7.0.5 on Debian 12, 8.0.6 on 13).
if(NOT JUCE_DIR)
    file(GLOB juce_configs /usr/lib/x86_64-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake)
    if(juce_configs)
        list(SORT juce_configs COMPARE NATURAL ORDER DESCENDING)
        list(GET juce_configs 0 juce_config)
        get_filename_component(juce_config_dir "${juce_config}" DIRECTORY)
        set(JUCE_DIR "${juce_config_dir}" CACHE PATH "")
    endif()
endif()

set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
