# SPDX-License-Identifier: MIT
# Checks that every source file of the tree names its licence in its first lines, so that a
# file copied out of the tree still says under what terms it may be used.
#
#   cmake -DROOT=<source tree> -P sources_carry_licence.cmake
#
# Sources are the C, C++ and assembly files, the CMake, shell and Python scripts, and the
# manual pages (sections 1, 3 and 7), and the tools' commands, under the tree's own folders (build folders, at the top, are not among them).

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "sources_carry_licence: -DROOT=... is required")
endif()

set(patterns)
foreach(dir runtime lib programs coroutines examples tests bench cmake docs tools)
  foreach(ext cpp h c S cmake sh py gp in 1 3 7)
    list(APPEND patterns "${ROOT}/${dir}/*.${ext}")
  endforeach()
  list(APPEND patterns "${ROOT}/${dir}/CMakeLists.txt")
endforeach()
file(GLOB_RECURSE sources ${patterns})
# The tools' commands have no extension: every executable of tools/plexa is one.
file(GLOB tool_commands "${ROOT}/tools/plexa/plexa-*")
list(APPEND sources "${ROOT}/CMakeLists.txt" "${ROOT}/Makefile" "${ROOT}/.ci/run" ${tool_commands})

set(missing 0)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" first_lines LIMIT_COUNT 2)
  if(NOT first_lines MATCHES "SPDX-License-Identifier: MIT")
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    message("no SPDX-License-Identifier in the first two lines: ${shown}")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
list(LENGTH sources count)
if(missing GREATER 0)
  message(FATAL_ERROR "${missing} of ${count} sources name no licence")
endif()
message(STATUS "all ${count} sources name their licence")
