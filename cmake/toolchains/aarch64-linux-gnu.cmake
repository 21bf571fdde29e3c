# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu compilers. The machine
# that builds cannot start ARM programs itself, so tests and test discovery go through
# qemu-user, with the target's libraries from the cross compiler's sysroot.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(WORDRT_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${WORDRT_CROSS_SYSROOT})
