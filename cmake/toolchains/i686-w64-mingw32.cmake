# Cross-compiling cardbench for 32-bit Windows with Debian's MinGW-w64
# (packages g++-mingw-w64-i686-posix and binutils-mingw-w64-i686).
#
# The -posix compilers are the posix thread model: the plain names give the
# win32 model, where <mutex> compiles but std::mutex does not exist.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(mingw_target i686-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_target}-windres)
set(CMAKE_DLLTOOL ${mingw_target}-dlltool)
set(CMAKE_OBJDUMP ${mingw_target}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime (libgcc, libstdc++, winpthread) goes into every program and
# DLL: they then need only Windows' own DLLs and LORVAN.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Tests run here under wine (a 64-bit prefix; the 32-bit programs themselves
# run through QEMU's i386 emulator, see scripts/setup-windows.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" wine)
