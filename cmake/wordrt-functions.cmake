# SPDX-License-Identifier: MIT
# wordrt_add_program(<name> <sources>...): a program of the word-level world, made from its
# sections and its section table and linked with the runtime, the libraries and the keyboard
# module. The installed package gives the same function, so a program's CMakeLists.txt
# reads the same in the tree and out of it.
function(wordrt_add_program name)
  if(NOT ARGN)
    message(FATAL_ERROR "wordrt_add_program(${name}): no sources given")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE wordrt::wordrt)
endfunction()
