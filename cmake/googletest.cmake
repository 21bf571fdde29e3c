# SPDX-License-Identifier: MIT
# GoogleTest for the tests: the host's installed package, or, for a cross build (whose
# target has no installed package) and wherever the package is missing, its sources in
# GOOGLETEST_SOURCE_DIR (Debian's googletest package puts them in /usr/src/googletest),
# built with the tree's own compiler. Sets GTest_FOUND and gives GTest::gtest and
# GTest::gtest_main either way.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, built when no package fits")

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()
if(NOT GTest_FOUND AND EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt AND NOT TARGET gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # GoogleTest's own sources do not hold the tree's -Werror; only its targets that a test
  # links are built.
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main)
    target_compile_options(${lib} PRIVATE -w)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
  set(GTest_FOUND TRUE)
endif()
