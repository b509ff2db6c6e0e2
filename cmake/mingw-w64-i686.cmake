# Cross build for i686 Windows with Debian's mingw-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEL_MINGW_TRIPLET i686-w64-mingw32)
# SSE2 arithmetic instead of the x87 unit's 80-bit registers: every double is rounded as on
# x86-64, so the 32-bit build gives the 64-bit build's numbers.
set(ZEL_MINGW_ARCH_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
