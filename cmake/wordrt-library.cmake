# SPDX-License-Identifier: MIT
# libwordrt.a: the objects of hostlib, glue, ruvel, blib and dlib in one archive, so that a
# program links one library in any order. The five libraries stay for the tests that link
# a single one.
add_library(wordrt STATIC
  $<TARGET_OBJECTS:hostlib> $<TARGET_OBJECTS:glue> $<TARGET_OBJECTS:ruvel>
  $<TARGET_OBJECTS:blib> $<TARGET_OBJECTS:dlib>)
set_target_properties(wordrt PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(wordrt INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/runtime/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/wordrt>)
target_compile_features(wordrt INTERFACE cxx_std_20)
# Every host symbol bound at start-up, in the programs of a user as in the tree's.
target_link_options(wordrt INTERFACE -Wl,-z,now)
add_library(wordrt::wordrt ALIAS wordrt)
