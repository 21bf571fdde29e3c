# SPDX-License-Identifier: MIT
# Checks that the reference gives every shared slot one entry under its own number.
#
#   cmake -DSLOTS=<slots.h> -DDOCS=<dir of *.md> -P reference_covers_slots.cmake
#
# Each `name = N,` of slots.h (program_base apart, it names a range) needs exactly one heading
# "### `name` (slot N)" in DOCS/*.md; a heading with a number or a name slots.h does not give
# is an error too. Every fault is named before the script fails, so one run lists them all.

cmake_minimum_required(VERSION 3.25)

foreach(var SLOTS DOCS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "reference_covers_slots: -D${var}=... is required")
  endif()
endforeach()

# 1. The slots, from the enum of slots.h.
file(STRINGS "${SLOTS}" slot_lines REGEX "^[ \t]*[a-z_][a-z0-9_]*[ \t]*=[ \t]*[0-9]+[ \t]*,")
set(slot_names)
foreach(line IN LISTS slot_lines)
  string(REGEX MATCH "([a-z_][a-z0-9_]*)[ \t]*=[ \t]*([0-9]+)" _ "${line}")
  set(name "${CMAKE_MATCH_1}")
  if(name STREQUAL "program_base")
    continue()
  endif()
  list(APPEND slot_names "${name}")
  set(number_of_${name} "${CMAKE_MATCH_2}")
endforeach()
list(LENGTH slot_names slot_count)
if(slot_count EQUAL 0)
  message(FATAL_ERROR "reference_covers_slots: no slots found in ${SLOTS}")
endif()

# 2. The slot headings of every reference page.
file(GLOB pages "${DOCS}/*.md")
set(faults)
foreach(page IN LISTS pages)
  get_filename_component(page_name "${page}" NAME)
  file(STRINGS "${page}" headings REGEX "^### `")
  foreach(heading IN LISTS headings)
    if(NOT heading MATCHES "^### `([A-Za-z0-9_]+)` \\(slot ([0-9]+)\\)$")
      continue()  # a heading of some other form is prose, not a slot entry
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(number "${CMAKE_MATCH_2}")
    if(NOT DEFINED number_of_${name})
      list(APPEND faults "${page_name}: heading for `${name}` (slot ${number}), which slots.h does not have")
    elseif(NOT number STREQUAL number_of_${name})
      list(APPEND faults "${page_name}: `${name}` is headed slot ${number} but slots.h gives ${number_of_${name}}")
    else()
      if(DEFINED page_of_${name})
        list(APPEND faults "${page_name}: second entry for `${name}` (slot ${number}), the first is in ${page_of_${name}}")
      endif()
      set(page_of_${name} "${page_name}")
    endif()
  endforeach()
endforeach()

# 3. Every slot must have been found.
foreach(name IN LISTS slot_names)
  if(NOT DEFINED page_of_${name})
    list(APPEND faults "missing: ### `${name}` (slot ${number_of_${name}})")
  endif()
endforeach()

if(faults)
  list(LENGTH faults fault_count)
  foreach(fault IN LISTS faults)
    message("  ${fault}")
  endforeach()
  message(FATAL_ERROR "reference_covers_slots: ${fault_count} fault(s) against ${slot_count} slots")
endif()
message(STATUS "reference_covers_slots: all ${slot_count} slots have one entry")
