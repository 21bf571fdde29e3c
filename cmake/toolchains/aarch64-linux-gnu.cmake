# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu compilers. The machine
# that builds cannot start ARM programs itself, so tests and test discovery go through
# qemu-user, with the target's libraries from the cross compiler's sysroot.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(WORDRT_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

# Options of qemu-aarch64 itself, before the program, and variables of its own environment
# (NAME=VALUE), each a list: the sanitizer build's (preset aarch64-asan) keep the guest within
# the address space its sanitizer maps, and set the sanitizer's options where it reads
# them, in /proc/self/environ, which under qemu-user is qemu's own.
set(WORDRT_QEMU_OPTIONS "" CACHE STRING "Options of qemu-aarch64 for the tests' runs (a list)")
set(WORDRT_QEMU_ENVIRONMENT "" CACHE STRING "Variables set for qemu-aarch64 in the tests' runs (a list)")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;${WORDRT_QEMU_OPTIONS};-L;${WORDRT_CROSS_SYSROOT})
if(WORDRT_QEMU_ENVIRONMENT)
  list(PREPEND CMAKE_CROSSCOMPILING_EMULATOR env ${WORDRT_QEMU_ENVIRONMENT})
endif()
