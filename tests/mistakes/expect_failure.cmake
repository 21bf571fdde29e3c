# SPDX-License-Identifier: MIT
# Runs a command that must fail (a build refused, a program stopped) and checks that its
# output says why; a command that succeeds, or fails without the words, fails the test.
#
#   cmake -DCOMMAND=<command;args...> -DEXPECT=<regex> [-DMOST_ERROR_LINES=<n>] -P expect_failure.cmake
#
# MOST_ERROR_LINES bounds the lines with "error:" in them: the message is to be the one line
# the user reads, not the first of many.

cmake_minimum_required(VERSION 3.25)

foreach(var COMMAND EXPECT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "expect_failure: -D${var}=... is required")
  endif()
endforeach()

execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "expect_failure: the command succeeded, it was to fail:\n${COMMAND}\n${output}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "expect_failure: the command failed (${status}) without saying '${EXPECT}':\n${output}")
endif()
if(DEFINED MOST_ERROR_LINES)
  string(REGEX MATCHALL "[^\n]*error:[^\n]*" error_lines "${output}")
  list(LENGTH error_lines count)
  if(count GREATER MOST_ERROR_LINES)
    message(FATAL_ERROR "expect_failure: ${count} lines of errors, at most ${MOST_ERROR_LINES} wanted:\n${output}")
  endif()
endif()
