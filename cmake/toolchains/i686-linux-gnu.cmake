# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 Linux with Debian's i686-linux-gnu compilers; the programs run
# natively on an x86-64 host that runs 32-bit binaries.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WORDRT_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
