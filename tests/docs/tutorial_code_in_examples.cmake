# SPDX-License-Identifier: MIT
# Checks that every C++ block of a page (the tutorial, the README) is, word for word, part of a
# source under examples/, which the tree builds with -Wall -Wextra -Werror as C++20: what a
# reader copies, its frame-index enums and the constants added to them included, builds
# without a warning.
#
#   cmake -DTUTORIAL=<page.md> -DEXAMPLES=<examples dir> -P tutorial_code_in_examples.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var TUTORIAL EXAMPLES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "tutorial_code_in_examples: -D${var}=... is required")
  endif()
endforeach()

file(GLOB_RECURSE sources "${EXAMPLES}/*.cpp" "${EXAMPLES}/*.h")
set(all_sources "")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(APPEND all_sources "${text}\n")
endforeach()

file(READ "${TUTORIAL}" rest)
set(blocks 0)
set(missing "")
while(TRUE)
  string(FIND "${rest}" "```cpp\n" open)
  if(open EQUAL -1)
    break()
  endif()
  math(EXPR start "${open} + 7")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "tutorial_code_in_examples: a C++ block of ${TUTORIAL} is never closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} block)
  string(SUBSTRING "${rest}" ${close} -1 rest)
  math(EXPR blocks "${blocks} + 1")
  string(FIND "${all_sources}" "${block}" at)
  if(at EQUAL -1)
    string(REGEX MATCH "^[^\n]*" first_line "${block}")
    string(APPEND missing "\n  block ${blocks}, beginning: ${first_line}")
  endif()
endwhile()

if(blocks EQUAL 0)
  message(FATAL_ERROR "tutorial_code_in_examples: no C++ block in ${TUTORIAL}")
endif()
if(missing)
  message(FATAL_ERROR "tutorial_code_in_examples: blocks of ${TUTORIAL} found in no source under ${EXAMPLES}:${missing}")
endif()
message(STATUS "tutorial_code_in_examples: all ${blocks} C++ blocks of ${TUTORIAL} are in the examples")
