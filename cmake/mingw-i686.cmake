# Cross build for 32-bit Windows with the mingw-w64 i686 toolchain; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The posix thread model: its libstdc++ has std::mutex and std::condition_variable, which
# GoogleTest needs on Windows (the win32 thread model of this GCC lacks them). The programs are
# linked statically, so no runtime DLL goes with them.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# SSE2 is required: every 32-bit Windows that runs the programs has it, and the decoder's model
# search uses it (eight counts per compare) where the plain i686 code walks them one by one.
# Floating point stays on the x87 unit, as before.
# The C library's malloc gives 8-byte alignment here, while the compiler takes operator new to
# give 16: -faligned-new=8 makes new and the standard allocators align anything stricter (the
# models' 16-byte count arrays, which SSE2 reads with aligned loads) themselves.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -faligned-new=8")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages (GoogleTest) only for the target: the host's are of no use to this build.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
