# SPDX-License-Identifier: MIT
# What every cross build with Debian's cross compilers shares, included by the toolchain
# files after they set CMAKE_SYSTEM_PROCESSOR and WORDRT_CROSS_TRIPLET (such as
# aarch64-linux-gnu): the compilers named by the triplet, and libraries, headers and
# packages looked up in the triplet's sysroot, /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${WORDRT_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${WORDRT_CROSS_TRIPLET}-g++)
set(CMAKE_ASM_COMPILER ${WORDRT_CROSS_TRIPLET}-gcc)

set(WORDRT_CROSS_SYSROOT /usr/${WORDRT_CROSS_TRIPLET} CACHE PATH "The target's libraries and headers")
set(CMAKE_FIND_ROOT_PATH ${WORDRT_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A project may search packages outside the sysroot too (BOTH), e.g. one installed into a
# scratch prefix; by default only the target's are found.
if(NOT DEFINED CMAKE_FIND_ROOT_PATH_MODE_PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()
