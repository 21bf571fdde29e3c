# SPDX-License-Identifier: MIT
# Debian packages, one for each install component: libwordrt-dev, wordrt-programs and
# libsorvan-dev. `make package` builds them from a build configured for the prefix /usr,
# so that the library directory is Debian's multiarch one.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wordrt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "wordrt developers")
set(WORDRT_MAINTAINER "wordrt developers <wordrt@localhost>" CACHE STRING
  "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT ${WORDRT_MAINTAINER})
# Each package's own description begins with its summary line. CPack puts the project's summary
# in front of every component's description unless the summary is its built-in default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL dev programs sorvan)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# The programs go into the packages without their symbol tables, as Debian's do; the
# libraries keep theirs, which the linker needs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(WORDRT_HOMEPAGE "" CACHE STRING "Homepage field of the Debian packages (left out when empty)")
if(WORDRT_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${WORDRT_HOMEPAGE})
endif()
# The architecture comes from dpkg, which CPack asks by itself when it is there; dpkg answers
# for the machine that builds, so a cross build names its target's Debian architecture.
set(WORDRT_ARCHITECTURE_NAME x86-64)
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(WORDRT_DEB_ARCHITECTURE i386)
    set(WORDRT_ARCHITECTURE_NAME "32-bit x86")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(WORDRT_DEB_ARCHITECTURE arm64)
    set(WORDRT_ARCHITECTURE_NAME "64-bit ARM")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(WORDRT_DEB_ARCHITECTURE amd64)
  else()
    message(FATAL_ERROR "no Debian architecture known for the processor ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${WORDRT_DEB_ARCHITECTURE})
endif()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libwordrt-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# libwordrt.a is C++ built with g++: a program that links it needs the C++ library's
# development files and a C++20 compiler.
# libstdc++-dev is virtual: the development files of the compiler that built the library
# come first, so that the dependency names a real package.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" WORDRT_GXX_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
  set(WORDRT_LIBSTDCXX_DEV "libstdc++-${WORDRT_GXX_MAJOR}-dev | libstdc++-dev")
else()
  set(WORDRT_LIBSTDCXX_DEV "libstdc++-12-dev | libstdc++-dev")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${WORDRT_LIBSTDCXX_DEV}, g++ (>= 4:12) | c++-compiler")
# Description lines are at most 80 characters wide, as Debian's tools show them.
set(CPACK_DEBIAN_DEV_DESCRIPTION "runtime for word-level programs: headers and static library\nThe native-code runtime for programs written against a word-oriented machine\nmodel, its libraries BLIB and DLIB and the keyboard module ruvel, as one static\nlibrary libwordrt.a, with the headers, a CMake package (find_package(wordrt))\nand a pkg-config file. Programs are compiled as C++20. The tutorial, the\nreference and the tutorial's example programs are in /usr/share/doc/wordrt.")

# The checked variant comes in libwordrt-dev where this build makes it; g++ brings the
# sanitizers' libraries it links with (libasan8, libubsan1, through libgcc-12-dev).
if(TARGET wordrt_checked)
  string(APPEND CPACK_DEBIAN_DEV_DESCRIPTION "\nlibwordrt-checked.a is the same runtime built with AddressSanitizer,\nUndefinedBehaviorSanitizer and the frame checks (find_package's\nwordrt::checked, pkg-config's wordrt-checked), for finding a program's\nmistakes.")
endif()

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME wordrt-programs)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "plexa and tarvo, two programs on the word-level runtime\nplexa simulates messages travelling through a network of nodes; tarvo is a\ncoroutine-switching benchmark. plexa-stats turns a plexa trace into\nstatistics, CSV files and charts; plexa-sweep runs plexa over a grid of\narguments and seeds.")
# The tools are Python 3; their charts need matplotlib, plexa-sweep shows its progress
# with tqdm when it is there, and the Python interface gives its tables as pandas
# DataFrames when pandas is there.
set(WORDRT_TOOLS_DEPENDS "python3 (>= 3.9)")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "python3-matplotlib, python3-tqdm, python3-pandas")
# dpkg-shlibdeps works out what the programs need at run time; CPack picks the binaries out
# with file(1).
find_program(WORDRT_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(WORDRT_FILE file)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps looks the libraries up in dpkg's database, which holds the build machine's
  # packages, not the target's: it finds no libc for a foreign program, or with the sysroot
  # named the cross toolchain's packages (libgcc-s1-arm64-cross), which no target machine has.
  # So the programs' run-time libraries are written here, libc6 at the sysroot's version (a
  # bound no lower than the one the programs were linked against).
  list(GET CMAKE_FIND_ROOT_PATH 0 WORDRT_SYSROOT)
  file(STRINGS ${WORDRT_SYSROOT}/include/features.h WORDRT_GLIBC_LINES
    REGEX "^#define[ \t]+__GLIBC(_MINOR)?__[ \t]+[0-9]+")
  string(REGEX REPLACE ".*__GLIBC__[ \t]+([0-9]+).*" "\\1" WORDRT_GLIBC_MAJOR "${WORDRT_GLIBC_LINES}")
  string(REGEX REPLACE ".*__GLIBC_MINOR__[ \t]+([0-9]+).*" "\\1" WORDRT_GLIBC_MINOR "${WORDRT_GLIBC_LINES}")
  if(NOT WORDRT_GLIBC_MAJOR MATCHES "^[0-9]+$" OR NOT WORDRT_GLIBC_MINOR MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no glibc version in ${WORDRT_SYSROOT}/include/features.h")
  endif()
  # The cross-built programs also need libgcc_s.so.1 (readelf -d); its shlibs entry names no
  # version.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
    "libc6 (>= ${WORDRT_GLIBC_MAJOR}.${WORDRT_GLIBC_MINOR}), libgcc-s1, ${WORDRT_TOOLS_DEPENDS}")
else()
  # dpkg-shlibdeps adds the libraries' packages to these.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS ${WORDRT_TOOLS_DEPENDS})
  if(WORDRT_DPKG_SHLIBDEPS AND WORDRT_FILE)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

set(CPACK_DEBIAN_SORVAN_PACKAGE_NAME libsorvan-dev)
set(CPACK_DEBIAN_SORVAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_SORVAN_DESCRIPTION "coroutines for C and C++ programs on ${WORDRT_ARCHITECTURE_NAME}\nsorvan gives ordinary C and C++ programs coroutines with their own stacks, as a\nstatic library with its header and its pkg-config file.")

# The gdb commands that programs linked with libwordrt.a carry need gdb, built with Python.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS gdb)

# What Debian asks of every package beside its files, added to each package's tree by
# debian-package-files.cmake once CPack has installed it: the copyright file in the
# machine-readable format, a changelog for the native package, and the manual pages
# compressed. Written here, so that the packages' files match this build's version and
# maintainer.
set(WORDRT_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE WORDRT_LICENSE_LINES)
set(WORDRT_COPYRIGHT_HOLDER)
set(WORDRT_LICENSE_BODY)
foreach(line IN LISTS WORDRT_LICENSE_LINES)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(WORDRT_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
  elseif(WORDRT_COPYRIGHT_HOLDER)
    # The licence text after the notice, each line indented, an empty line as " .".
    if(line STREQUAL "")
      string(APPEND WORDRT_LICENSE_BODY " .\n")
    else()
      string(APPEND WORDRT_LICENSE_BODY " ${line}\n")
    endif()
  endif()
endforeach()
if(NOT WORDRT_COPYRIGHT_HOLDER OR NOT WORDRT_LICENSE_BODY MATCHES "Permission is hereby granted")
  message(FATAL_ERROR "LICENSE: no copyright notice followed by the MIT licence text")
endif()
string(REGEX REPLACE "^ \\.\n" "" WORDRT_LICENSE_BODY "${WORDRT_LICENSE_BODY}")
set(WORDRT_COPYRIGHT_SOURCE "")
if(WORDRT_HOMEPAGE)
  set(WORDRT_COPYRIGHT_SOURCE "Source: ${WORDRT_HOMEPAGE}\n")
endif()
file(CONFIGURE OUTPUT ${WORDRT_DEBIAN_DIR}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Upstream-Contact: @WORDRT_MAINTAINER@
@WORDRT_COPYRIGHT_SOURCE@
Files: *
Copyright: @WORDRT_COPYRIGHT_HOLDER@
License: Expat

License: Expat
@WORDRT_LICENSE_BODY@")
# The changelog's date is the release's in CHANGELOG.md, so that the packages of one release
# are the same whenever they are built; a version not released yet takes the build's date
# (SOURCE_DATE_EPOCH, when set).
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md WORDRT_RELEASE_LINE
  REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9]+-[0-9]+-[0-9]+")
if(WORDRT_RELEASE_LINE MATCHES "([0-9]+-[0-9]+-[0-9]+)")
  set(WORDRT_RELEASE_DAY ${CMAKE_MATCH_1})
else()
  string(TIMESTAMP WORDRT_RELEASE_DAY "%Y-%m-%d" UTC)
endif()
execute_process(COMMAND date -u -R -d "${WORDRT_RELEASE_DAY}"
  OUTPUT_VARIABLE WORDRT_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT ${WORDRT_DEBIAN_DIR}/changelog @ONLY CONTENT
"@PROJECT_NAME@ (@PROJECT_VERSION@) unstable; urgency=medium

  * Release @PROJECT_VERSION@. Its changes are listed in CHANGELOG.md, in
    /usr/share/doc/wordrt of libwordrt-dev.

 -- @WORDRT_MAINTAINER@  @WORDRT_RELEASE_DATE@
")
# Built without position-independent code (32-bit x86, WORDRT_LINK_OPTIONS), the programs
# are no PIE on purpose, and their package says so to lintian.
if(WORDRT_LINK_OPTIONS)
  set(package ${CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME})
  file(CONFIGURE OUTPUT ${WORDRT_DEBIAN_DIR}/${package}.lintian-overrides @ONLY CONTENT
"# Position-independent code costs every procedure of the runtime a call to find its data.
@package@: hardening-no-pie [usr/bin/plexa]
@package@: hardening-no-pie [usr/bin/tarvo]
")
  install(FILES ${WORDRT_DEBIAN_DIR}/${package}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT programs)
  unset(package)
endif()
set(CPACK_WORDRT_DEBIAN_DIR ${WORDRT_DEBIAN_DIR})
set(CPACK_WORDRT_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-package-files.cmake)

include(CPack)
