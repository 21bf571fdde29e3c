# SPDX-License-Identifier: MIT
# wordrt_add_program(<name> <sources>...): a program of the word-level world, made from its
# sections and its section table and linked with the runtime, the libraries and the keyboard
# module. The installed package gives the same function, so a program's CMakeLists.txt
# reads the same in the tree and out of it.
#
# With WORDRT_CHECKED set (cmake -DWORDRT_CHECKED=ON), the programs are built against the
# checked variant instead, wordrt::checked: the sanitizers and the frame checks.
function(wordrt_add_program name)
  if(NOT ARGN)
    message(FATAL_ERROR "wordrt_add_program(${name}): no sources given")
  endif()
  set(runtime wordrt::wordrt)
  if(WORDRT_CHECKED)
    if(NOT TARGET wordrt::checked)
      message(FATAL_ERROR "wordrt_add_program(${name}): WORDRT_CHECKED is set, but this wordrt has no "
        "checked variant (wordrt::checked); see docs/building.md for the architectures that have one")
    endif()
    set(runtime wordrt::checked)
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${runtime})
endfunction()
