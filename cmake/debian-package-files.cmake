# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once it has installed every component into its own
# tree and before it packs them: adds what Debian asks of each package, its copyright file
# and changelog under share/doc/<package>/, and compresses its manual pages, those of every
# install rule included. A plain `cmake --install` gets none of this.
foreach(var CPACK_TEMPORARY_DIRECTORY CPACK_COMPONENTS_ALL CPACK_WORDRT_DEBIAN_DIR CPACK_WORDRT_MANDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian-package-files: ${var} is not set; this script is run by CPack")
  endif()
endforeach()

# gzip -9n, as Debian compresses: no name and no time stamp in the file, so a package built
# twice is the same.
function(compress_for_debian file)
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT package OR NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "debian-package-files: no package name or no tree for ${component}")
  endif()

  set(doc "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_WORDRT_DEBIAN_DIR}/copyright" "${doc}/copyright")
  file(COPY_FILE "${CPACK_WORDRT_DEBIAN_DIR}/changelog" "${doc}/changelog")
  compress_for_debian("${doc}/changelog")

  file(GLOB pages LIST_DIRECTORIES false "${root}/${CPACK_WORDRT_MANDIR}/man*/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      compress_for_debian("${page}")
    endif()
  endforeach()
endforeach()
