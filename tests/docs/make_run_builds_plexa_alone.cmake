# SPDX-License-Identifier: MIT
# The README's first command, `make run`, builds plexa and what it links, not the whole tree
# with its tests and benchmarks, then runs it. Read from make's dry run, so nothing is built.
#
#   cmake -DMAKE=<make> -DROOT=<source tree> -P make_run_builds_plexa_alone.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var MAKE ROOT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_run_builds_plexa_alone: -D${var}=... is required")
  endif()
endforeach()

execute_process(COMMAND ${MAKE} -n -s -C ${ROOT} run
  OUTPUT_VARIABLE commands ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make -n run failed (${status}): ${errors}")
endif()

string(REPLACE "\n" ";" lines "${commands}")
set(builds_plexa FALSE)
set(runs_plexa FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "cmake --build")
    if(NOT line MATCHES "--target plexa$")
      message(FATAL_ERROR "make run builds more than plexa: ${line}")
    endif()
    set(builds_plexa TRUE)
  elseif(line MATCHES "/bin/plexa( |$)")
    if(NOT builds_plexa)
      message(FATAL_ERROR "make run runs plexa before building it:\n${commands}")
    endif()
    set(runs_plexa TRUE)
  endif()
endforeach()
if(NOT builds_plexa OR NOT runs_plexa)
  message(FATAL_ERROR "make run does not build plexa and then run it:\n${commands}")
endif()
message(STATUS "make run: ${commands}")
