# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers. The "posix" variants are
# the ones whose standard library has std::thread and std::mutex.
#
# OVF_MINGW_PREFIX names the folder with the libraries built for Windows that Debian does not
# ship as MinGW packages (scripts/build-windows.sh builds them there). Everything the build
# looks for is looked for in the MinGW folders only: a Linux header or library found by
# accident would compile, and then fail at link time or, worse, at run time.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OVF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OVF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OVF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OVF_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${OVF_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${OVF_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# try_compile projects see this toolchain file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OVF_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${OVF_MINGW_TRIPLE})
if(OVF_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${OVF_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the MinGW folders alone, too.
set(ENV{PKG_CONFIG_LIBDIR} "${OVF_MINGW_PREFIX}/lib/pkgconfig:/usr/${OVF_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# No MinGW runtime DLL travels with the deliverables: the C++ and C runtimes, the threads
# library and every dependency are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
