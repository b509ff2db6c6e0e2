# Cross build for 32-bit ARM Linux, hard-float (Debian's g++-arm-linux-gnueabihf with the armhf
# multiarch packages of the dependencies). The test programs run under qemu-arm.
#
#   cmake -S . -B build-arm32 -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
#
# tools/scripts/test_arm32.sh installs what this needs, builds and runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZEL_ARM_TRIPLE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${ZEL_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZEL_ARM_TRIPLE}-g++)
# Debian's multiarch folders: /usr/lib/arm-linux-gnueabihf for libraries and CMake packages,
# /usr/include/arm-linux-gnueabihf for architecture-dependent headers.
set(CMAKE_LIBRARY_ARCHITECTURE ${ZEL_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_ARM_TRIPLE})
# Programs (python3 for the kernel check, the shell of the install tests) are the build
# machine's; libraries, headers and packages are searched in the target's folders first and then
# in the multiarch folders that CMAKE_LIBRARY_ARCHITECTURE adds.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for the target's .pc files (the demo host's libsndfile).
set(PKG_CONFIG_EXECUTABLE ${ZEL_ARM_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for armhf")

# CTest runs every test program through the emulator; tests that start other programs of this
# build read the same command (see tests/CMakeLists.txt). The programs run on the armhf multiarch
# run-time (libc6:armhf, libstdc++6:armhf, which the armhf packages above depend on), through its
# dynamic loader /lib/ld-linux-armhf.so.3. No -L prefix: with -L /usr/arm-linux-gnueabihf qemu
# takes the cross toolchain's loader, which then loads the multiarch C library of another build
# (the multiarch folders come first in the loader cache), and the mismatched pair crashes every
# program as soon as it starts a thread.
find_program(ZEL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEL_QEMU_ARM})
