# Cross-builds the programs for 64-bit Windows on Debian, with the mingw-w64
# compilers of the posix thread model (std::thread and std::mutex need it)
# from the mingw-w64 package. The programs are linked statically, so that
# they need no DLL beyond those Windows itself ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORBAR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORBAR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORBAR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORBAR_MINGW_TRIPLET}-windres)

# libgcc, libstdc++ and winpthread are taken from their archives; the
# system's import libraries (kernel32, ws2_32, ...) stay what they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Headers and libraries come from the mingw sysroot only; programs that run
# during the build (cmake, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORBAR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise answer with the Linux libraries and their
# flags; the sysroot has no .pc files of its own, so a pkg_check_modules
# finds nothing rather than the wrong thing.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${QUORBAR_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} /usr/${QUORBAR_MINGW_TRIPLET})
