# SPDX-License-Identifier: MIT
# Shows that reference_covers_slots.cmake fails, naming the fault, on a reference with a slot
# left out, with a wrong number, with a name slots.h lacks and with an entry given twice, and
# passes on a complete one. The pages are written here from slots.h, so the check is tried on
# known faults whatever state the real reference is in.
#
#   cmake -DSLOTS=<slots.h> -DCHECK=<reference_covers_slots.cmake> -DWORK=<scratch dir> -P ...

cmake_minimum_required(VERSION 3.25)

foreach(var SLOTS CHECK WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "reference_check_catches: -D${var}=... is required")
  endif()
endforeach()

# A complete reference of two pages: slots below 60 on one, the rest on the other.
file(STRINGS "${SLOTS}" slot_lines REGEX "^[ \t]*[a-z_][a-z0-9_]*[ \t]*=[ \t]*[0-9]+[ \t]*,")
set(low "# Low\n\nSome prose.\n\n### `not a slot heading`\n")
set(high "# High\n")
foreach(line IN LISTS slot_lines)
  string(REGEX MATCH "([a-z_][a-z0-9_]*)[ \t]*=[ \t]*([0-9]+)" _ "${line}")
  if(CMAKE_MATCH_1 STREQUAL "program_base")
    continue()
  endif()
  set(entry "\n### `${CMAKE_MATCH_1}` (slot ${CMAKE_MATCH_2})\n\nText.\n")
  if(CMAKE_MATCH_2 LESS 60)
    string(APPEND low "${entry}")
  else()
    string(APPEND high "${entry}")
  endif()
endforeach()

# Each case: a name, the text replaced in low.md or high.md, its replacement, and what the
# check must print ("" for a pass).
set(cases
  "complete|low.md|||"
  "slot left out|low.md|### `getch` (slot 38)\n|\n|missing: ### `getch` (slot 38)"
  "wrong number|high.md|### `point` (slot 64)|### `point` (slot 46)|`point` is headed slot 46 but slots.h gives 64"
  "unknown name|high.md|### `point` (slot 64)|### `point` (slot 64)\n\n### `pointer` (slot 64)|heading for `pointer` (slot 64), which slots.h does not have"
  "given twice|high.md|### `point` (slot 64)|### `point` (slot 64)\n\n### `finish` (slot 2)|second entry for `finish` (slot 2)"
)

set(failed 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 title)
  list(GET fields 1 page)
  list(GET fields 2 from)
  list(GET fields 3 to)
  list(GET fields 4 expected)
  foreach(part from to expected)
    string(REPLACE "\\n" "\n" ${part} "${${part}}")
  endforeach()

  set(dir "${WORK}/case")
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/low.md" "${low}")
  file(WRITE "${dir}/high.md" "${high}")
  if(NOT from STREQUAL "")
    file(READ "${dir}/${page}" text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${title}: the fixture has no '${from}'")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${dir}/${page}" "${text}")
  endif()

  execute_process(COMMAND "${CMAKE_COMMAND}" -DSLOTS=${SLOTS} -DDOCS=${dir} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      message("FAIL ${title}: the check failed on a complete reference:\n${out}")
      math(EXPR failed "${failed} + 1")
    endif()
  else()
    string(FIND "${out}" "${expected}" found)
    if(rc EQUAL 0 OR found EQUAL -1)
      message("FAIL ${title}: wanted a failure naming '${expected}', got rc ${rc}:\n${out}")
      math(EXPR failed "${failed} + 1")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/case")

if(failed GREATER 0)
  message(FATAL_ERROR "reference_check_catches: ${failed} case(s) failed")
endif()
