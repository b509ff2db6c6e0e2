# What the two Windows cross builds share, for Debian's mingw-w64 toolchains; the toolchain file
# of each architecture sets CMAKE_SYSTEM_PROCESSOR, ZEL_MINGW_TRIPLET and ZEL_MINGW_ARCH_FLAGS
# first. The posix thread model of the compilers gives std::thread, std::mutex and pthreads
# (winpthreads); every run-time library (libgcc, libstdc++, winpthreads, libgfortran) is linked
# statically, so the DLLs and test programs need nothing beside themselves but the system's DLLs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_Fortran_COMPILER ${ZEL_MINGW_TRIPLET}-gfortran-posix)
set(CMAKE_RC_COMPILER ${ZEL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC does not keep the stack 32-byte aligned on Windows, yet spills AVX registers with aligned
# moves (the AVX2 kernels of the wavelet core would fault): the assembler makes every such move
# an unaligned one, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "${ZEL_MINGW_ARCH_FLAGS} -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "${ZEL_MINGW_ARCH_FLAGS} -Wa,-muse-unaligned-vector-move")
set(CMAKE_Fortran_FLAGS_INIT "${ZEL_MINGW_ARCH_FLAGS}")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (ctest and gtest_discover-free add_test both use this).
find_program(ZEL_WINE NAMES wine wine64)
if(ZEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEL_WINE})
endif()
