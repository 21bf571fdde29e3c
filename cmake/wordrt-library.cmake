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
# Every host symbol bound at start-up, in the programs of a user as in the tree's. Where the
# runtime is built without position-independent code (32-bit x86, WORDRT_COMPILE_OPTIONS),
# a user's program is compiled and linked the same way.
target_link_options(wordrt INTERFACE -Wl,-z,now ${WORDRT_LINK_OPTIONS})
if(WORDRT_COMPILE_OPTIONS)
  target_compile_options(wordrt INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:${WORDRT_COMPILE_OPTIONS}>)
endif()
add_library(wordrt::wordrt ALIAS wordrt)

# libwordrt-checked.a: the same five libraries built again with AddressSanitizer,
# UndefinedBehaviorSanitizer and the frame checks they switch on
# (word/internal/frame_checks.h), for a user's own builds: wordrt::checked, or pkg-config's
# wordrt-checked. A program that links it must be compiled with the same flags (the target
# and the .pc file carry them), since a frame of the checked build knows its procedure and
# a plain one does not. A build that is
# sanitized as a whole (the asan and fuzz presets) has nothing to add, and a compiler that
# cannot link the sanitizers makes no variant.
set(WORDRT_CHECKED_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(WORDRT_CHECKED_LINK_FLAGS -fsanitize=address,undefined)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "${WORDRT_CHECKED_FLAGS}")
list(JOIN CMAKE_REQUIRED_FLAGS " " CMAKE_REQUIRED_FLAGS)
set(CMAKE_REQUIRED_LINK_OPTIONS ${WORDRT_CHECKED_LINK_FLAGS})
check_cxx_source_compiles("int main() { return 0; }" WORDRT_SANITIZERS_LINK)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
set(WORDRT_CHECKED_DEFAULT OFF)
if(WORDRT_SANITIZERS_LINK AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(WORDRT_CHECKED_DEFAULT ON)
endif()
option(WORDRT_BUILD_CHECKED "Build and install libwordrt-checked.a, the runtime with the sanitizers and the frame checks"
  ${WORDRT_CHECKED_DEFAULT})

if(WORDRT_BUILD_CHECKED)
  set(wordrt_checked_sources)
  foreach(part hostlib glue ruvel blib dlib)
    get_target_property(part_sources ${part} SOURCES)
    get_target_property(part_dir ${part} SOURCE_DIR)
    foreach(source ${part_sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${part_dir})
      list(APPEND wordrt_checked_sources ${source})
    endforeach()
  endforeach()
  add_library(wordrt_checked STATIC ${wordrt_checked_sources})
  set_target_properties(wordrt_checked PROPERTIES OUTPUT_NAME wordrt-checked EXPORT_NAME checked
    LINKER_LANGUAGE CXX)
  target_include_directories(wordrt_checked INTERFACE
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/runtime/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/wordrt>)
  target_compile_features(wordrt_checked INTERFACE cxx_std_20)
  # The assembly takes AddressSanitizer's switch only: it tells the entries to announce each
  # change of stack to the sanitizer.
  target_compile_options(wordrt_checked
    PRIVATE $<$<COMPILE_LANGUAGE:ASM>:-fsanitize=address>
    PUBLIC $<$<COMPILE_LANGUAGE:C,CXX>:${WORDRT_CHECKED_FLAGS}>)
  target_link_options(wordrt_checked INTERFACE ${WORDRT_CHECKED_LINK_FLAGS} -Wl,-z,now ${WORDRT_LINK_OPTIONS})
  if(WORDRT_COMPILE_OPTIONS)
    target_compile_options(wordrt_checked INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:${WORDRT_COMPILE_OPTIONS}>)
  endif()
  add_library(wordrt::checked ALIAS wordrt_checked)
endif()
