# Cross-builds the Windows (x86-64) configuration on Debian with MinGW-w64:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The "-posix" compilers are the ones whose standard library has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FYLLARK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FYLLARK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FYLLARK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FYLLARK_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW tree and the prefixes given in CMAKE_PREFIX_PATH
# (cross-built libraries, see scripts/windows-libraries.sh) only, never from the Linux system;
# programs (code generators and the like) from the build machine. In ONLY mode CMake searches
# nothing outside these roots, so each prefix must be a root too.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${FYLLARK_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise report the Linux builds of the libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${FYLLARK_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The MinGW runtime DLLs are linked in, so the tests run under Wine without a PATH to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs are started through Wine.
find_program(FYLLARK_WINE NAMES wine64 wine)
if(FYLLARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FYLLARK_WINE})
endif()
