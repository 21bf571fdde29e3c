# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, in three components that the Debian packages
# follow: dev (headers, libwordrt.a, the CMake and pkg-config files, the documentation),
# programs (plexa, tarvo, the tools around plexa's results and their manual pages) and sorvan
# (its own install rules).
include(CMakePackageConfigHelpers)

set(WORDRT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wordrt)

# Headers under include/wordrt/, so that "word/..." names do not meet another package's.
install(DIRECTORY runtime/include/word DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wordrt
  COMPONENT dev FILES_MATCHING PATTERN "*.h")

install(TARGETS wordrt EXPORT wordrt-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT wordrt-targets NAMESPACE wordrt:: FILE wordrt-targets.cmake
  DESTINATION ${WORDRT_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/wordrt-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/wordrt-config.cmake INSTALL_DESTINATION ${WORDRT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/wordrt-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wordrt-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/wordrt-config-version.cmake cmake/wordrt-functions.cmake
  DESTINATION ${WORDRT_CMAKE_DIR} COMPONENT dev)

# The .pc file finds its prefix from its own place, so an install under any prefix works.
file(RELATIVE_PATH WORDRT_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" WORDRT_PC_TO_PREFIX "${WORDRT_PC_TO_PREFIX}")
# The options a program needs where the runtime is built without position-independent code,
# each list after a space of its own.
set(WORDRT_PC_CFLAGS)
set(WORDRT_PC_LIBS)
foreach(option ${WORDRT_COMPILE_OPTIONS})
  string(APPEND WORDRT_PC_CFLAGS " ${option}")
endforeach()
foreach(option ${WORDRT_LINK_OPTIONS})
  string(APPEND WORDRT_PC_LIBS " ${option}")
endforeach()
configure_file(wordrt.pc.in ${CMAKE_CURRENT_BINARY_DIR}/wordrt.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wordrt.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The checked variant beside the plain library, where this build makes one
# (cmake/wordrt-library.cmake): in the same export set, so find_package(wordrt) gives
# wordrt::checked, and with a .pc file of its own.
if(TARGET wordrt_checked)
  install(TARGETS wordrt_checked EXPORT wordrt-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  list(JOIN WORDRT_CHECKED_FLAGS " " WORDRT_CHECKED_PC_CFLAGS)
  list(JOIN WORDRT_CHECKED_LINK_FLAGS " " WORDRT_CHECKED_PC_LIBS)
  configure_file(wordrt-checked.pc.in ${CMAKE_CURRENT_BINARY_DIR}/wordrt-checked.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wordrt-checked.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()

# The documentation laid out as in the tree (README.md at the top, docs/, examples/ and the
# benchmark charts beside it), so that every relative link of the pages leads where it leads
# in the tree; the pages by pattern, so that pages added later come along. The examples are
# the tutorial's programs, whole, with the CMakeLists.txt that builds them against the install.
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT dev OPTIONAL)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT dev OPTIONAL
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png"
  PATTERN "man" EXCLUDE)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
file(GLOB WORDRT_BENCH_CHARTS bench/results/*.png)
install(FILES ${WORDRT_BENCH_CHARTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench/results
  COMPONENT dev)
# The overview page: what the runtime is and where the rest of the documentation lies.
install(FILES docs/man/wordrt.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT dev)

install(TARGETS plexa tarvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES docs/man/plexa.1 docs/man/tarvo.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

# The Python tools around plexa's results: their modules, the package plexatools, where
# Debian's /usr/bin/python3 finds them for the prefix /usr; the commands beside plexa, small
# scripts that import them (tools/plexa/installed-command.in), made for this directory.
set(WORDRT_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python package plexatools is installed: relative to the prefix, or absolute")
if(IS_ABSOLUTE "${WORDRT_PYTHON_DIR}")
  set(WORDRT_BIN_TO_PYTHON "${WORDRT_PYTHON_DIR}")
else()
  # Relative, so that the commands of an install moved elsewhere still find its modules.
  file(RELATIVE_PATH WORDRT_BIN_TO_PYTHON /${CMAKE_INSTALL_BINDIR} /${WORDRT_PYTHON_DIR})
endif()
set(WORDRT_TOOLS plexa-stats plexa-sweep)
foreach(WORDRT_COMMAND IN LISTS WORDRT_TOOLS)
  string(REGEX REPLACE "^plexa-" "" WORDRT_COMMAND_MODULE ${WORDRT_COMMAND})
  configure_file(tools/plexa/installed-command.in
    ${CMAKE_CURRENT_BINARY_DIR}/installed-tools/${WORDRT_COMMAND} @ONLY)
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/installed-tools/${WORDRT_COMMAND}
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endforeach()
list(TRANSFORM WORDRT_TOOLS PREPEND docs/man/ OUTPUT_VARIABLE WORDRT_TOOL_PAGES)
list(TRANSFORM WORDRT_TOOL_PAGES APPEND .1)
install(DIRECTORY tools/plexa/plexatools DESTINATION ${WORDRT_PYTHON_DIR}
  COMPONENT programs FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE
  PATTERN ".*" EXCLUDE)
# plexa-stats' compiled trace reader, which the modules look for beside themselves.
install(TARGETS plexa_trace_reader LIBRARY DESTINATION ${WORDRT_PYTHON_DIR}/plexatools
  COMPONENT programs)
install(FILES ${WORDRT_TOOL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

# Bash completion of the programs and the tools, one script a command under the command's
# own name, where bash-completion looks when the command is first completed; and the
# version the tools' --version reads, beside their modules.
install(FILES tools/completion/plexa tools/completion/tarvo tools/completion/plexa-stats
  tools/completion/plexa-sweep
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
install(FILES VERSION DESTINATION ${WORDRT_PYTHON_DIR}/plexatools
  COMPONENT programs)

# The gdb commands, for `source` by hand: every program linked with libwordrt.a carries them
# already (runtime/host/main.cpp), so gdb loads them by itself.
install(FILES tools/gdb/word_commands.py DESTINATION ${CMAKE_INSTALL_DATADIR}/wordrt/gdb COMPONENT dev)
