# Cross-compiles for 64-bit Windows with mingw-w64. The POSIX thread model
# variant is the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_sk_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_sk_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_sk_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_sk_triple}-windres)

get_filename_component(_sk_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# scripts/build passes the prefix that scripts/win-deps prints; the
# third-party builds of scripts/win-deps themselves go without one.
set(SK_WIN_DEPS "" CACHE PATH
    "Prefix holding the Windows builds of the third-party libraries (scripts/win-deps)")
# try_compile projects re-read this file without the cache; pass it along.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SK_WIN_DEPS)

# The product and its test programs run where no mingw DLLs are (a user's
# Windows, a bare Wine prefix), so every executable links the runtime in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Target libraries and headers come only from the mingw sysroot and our
# prefix, never from the Linux host; build tools still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_sk_triple} "${SK_WIN_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets ctest (and gtest_discover_tests) run the Windows test executables
# under Wine, with a prefix private to this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "${_sk_root}/scripts/wine")
