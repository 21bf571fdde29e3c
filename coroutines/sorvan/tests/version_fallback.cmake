# SPDX-License-Identifier: MIT
# The version a copy of sorvan taken out of the tree falls back to must be the tree's own.
# Usage: cmake -DVERSION_FILE=<VERSION> -DFALLBACK=<version> -P version_fallback.cmake
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
string(STRIP "${version}" version)
if(NOT version STREQUAL FALLBACK)
  message(FATAL_ERROR "sorvan's fallback version is ${FALLBACK}, ${VERSION_FILE} says ${version}")
endif()
