# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages (cpack -G DEB). Each package is the install component
# of the same name: an install rule with COMPONENT orbelt-filter, orbelt or
# python3-orbelt puts its file into that package, and orbelt_add_packages()
# makes a package of every component that has files, each with its own
# copyright file, Debian changelog and lintian overrides.

set(ORBELT_APP_ID io.github.orbelt.Orbelt)
set(ORBELT_HOMEPAGE "https://github.com/orbelt/orbelt")
set(ORBELT_BUG_TRACKER "${ORBELT_HOMEPAGE}/issues")
set(ORBELT_MAINTAINER "Orbelt developers <orbelt-devel@googlegroups.com>")
set(ORBELT_SCREENSHOT_URL "https://raw.githubusercontent.com/orbelt/orbelt/main/docs/main-window.png")
set(ORBELT_DEB_RELEASE 1)

# What each package is: summary (the first line, at most 80 characters),
# description, section, and the dependencies dpkg-shlibdeps cannot see.
set(ORBELT_DEB_orbelt-filter_SUMMARY "adaptive median filter for 8-bit BMP images, command-line tool")
set(ORBELT_DEB_orbelt-filter_SECTION graphics)
set(ORBELT_DEB_orbelt-filter_DESCRIPTION
    "orbelt-filter replaces every pixel of an 8-bit palette BMP image by the\n"
    "median of the non-zero values of a square or cross window whose size is\n"
    "chosen per pixel: wide where the image is flat, narrow at edges and\n"
    "detail. It reads and writes files or standard input and output, uses every\n"
    "processor core, and needs no graphical environment.")

set(ORBELT_DEB_orbelt_SUMMARY "adaptive median filter for 8-bit BMP images, desktop program")
set(ORBELT_DEB_orbelt_SECTION graphics)
# Qt's own Russian texts (the standard buttons, the file dialogs); the
# program works without them, in English.
set(ORBELT_DEB_orbelt_RECOMMENDS qt6-translations-l10n)
set(ORBELT_DEB_orbelt_DESCRIPTION
    "Orbelt 2005 replaces every pixel of an 8-bit palette BMP image by the\n"
    "median of the non-zero values of a square or cross window whose size is\n"
    "chosen per pixel: wide where the image is flat, narrow at edges and\n"
    "detail. Its window shows the source and the result side by side, a\n"
    "dialog sets the mask shape, size, threshold and number of passes, and a\n"
    "progress window follows the run. The interface is in Russian.")

set(ORBELT_DEB_python3-orbelt_SUMMARY "adaptive median filter for 8-bit BMP images, Python 3 module")
set(ORBELT_DEB_python3-orbelt_SECTION python)
# The extension module is built for one Python version (its ABI tag says
# which); orbelt_add_packages() adds "python3 (>= 3.X), python3 (<< 3.X+1)".
set(ORBELT_DEB_python3-orbelt_DEPENDS "python3-numpy, python3-dask")
set(ORBELT_DEB_python3-orbelt_DESCRIPTION
    "The Python 3 module orbelt filters pictures held in NumPy or Dask arrays\n"
    "with the adaptive median filter of Orbelt 2005: every pixel becomes the\n"
    "median of the non-zero values of a window whose size is chosen per pixel.")

# The newest entries of the Debian changelog and of the AppStream releases
# must name this version, so that neither is forgotten when it changes.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
set(deb_version "${PROJECT_VERSION}-${ORBELT_DEB_RELEASE}")
if(NOT changelog_top MATCHES "^orbelt \\(${deb_version}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_top}', not version ${deb_version}")
endif()
file(READ ${PROJECT_SOURCE_DIR}/packaging/${ORBELT_APP_ID}.metainfo.xml.in metainfo)
if(NOT metainfo MATCHES "<releases>[ \n]*<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "the newest release in the AppStream metainfo is not ${PROJECT_VERSION}")
endif()

# The metainfo with the addresses and the screenshot's size (the PNG's
# IHDR: width and height, big-endian, at bytes 16 to 23).
file(READ ${PROJECT_SOURCE_DIR}/docs/main-window.png png_size OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING ${png_size} 0 8 width_hex)
string(SUBSTRING ${png_size} 8 8 height_hex)
math(EXPR ORBELT_SCREENSHOT_WIDTH "0x${width_hex}")
math(EXPR ORBELT_SCREENSHOT_HEIGHT "0x${height_hex}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/${ORBELT_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${ORBELT_APP_ID}.metainfo.xml @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/main-window.png)

# The copyright file in Debian's machine-readable format, written from LICENSE
# at build time, and the changelog compressed as the policy asks.
set(ORBELT_DEB_COPYRIGHT ${PROJECT_BINARY_DIR}/packaging/copyright)
set(ORBELT_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${ORBELT_DEB_COPYRIGHT}
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/copyright.in -DOUTPUT=${ORBELT_DEB_COPYRIGHT}
          "-DMAINTAINER=${ORBELT_MAINTAINER}" -DHOMEPAGE=${ORBELT_HOMEPAGE}
          -P ${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright.in
          ${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake
  COMMENT "Writing the Debian copyright file from LICENSE"
  VERBATIM)
add_custom_command(OUTPUT ${ORBELT_DEB_CHANGELOG}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${ORBELT_DEB_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(orbelt_package_docs ALL DEPENDS ${ORBELT_DEB_COPYRIGHT} ${ORBELT_DEB_CHANGELOG})

# Called once every install rule is made: one package per component.
function(orbelt_add_packages)
  get_cmake_property(components COMPONENTS)
  set(packages)
  foreach(component IN LISTS components)
    if(NOT DEFINED ORBELT_DEB_${component}_SUMMARY)
      message(WARNING "Install component '${component}' is in no Debian package: name it in cmake/Packaging.cmake")
      continue()
    endif()
    list(APPEND packages ${component})
    if(component STREQUAL "python3-orbelt")
      execute_process(COMMAND ${ORBELT_PYTHON} -c "import sys; print(sys.version_info[1])"
                      OUTPUT_VARIABLE minor OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR next "${minor} + 1")
      set(ORBELT_DEB_${component}_DEPENDS "python3 (>= 3.${minor}), python3 (<< 3.${next}), ${ORBELT_DEB_${component}_DEPENDS}")
      # The module's bytecode is made on installing and removed before
      # removing, as Debian's Python packages do, so that no __pycache__
      # that dpkg does not know of is left behind.
      set(scripts ${CMAKE_CURRENT_BINARY_DIR}/python3-orbelt-scripts)
      file(WRITE ${scripts}/postinst "#!/bin/sh\nset -e\nif [ \"$1\" = configure ] && command -v py3compile >/dev/null; then\n    py3compile -p python3-orbelt\nfi\n")
      file(WRITE ${scripts}/prerm "#!/bin/sh\nset -e\nif command -v py3clean >/dev/null; then\n    py3clean -p python3-orbelt\nfi\n")
      file(CHMOD ${scripts}/postinst ${scripts}/prerm PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      set(CPACK_DEBIAN_PYTHON3-ORBELT_PACKAGE_CONTROL_EXTRA "${scripts}/postinst;${scripts}/prerm" PARENT_SCOPE)
    endif()
    install(FILES ${ORBELT_DEB_COPYRIGHT} ${ORBELT_DEB_CHANGELOG}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides RENAME ${component}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
    string(TOUPPER ${component} key)
    string(JOIN "" description ${ORBELT_DEB_${component}_DESCRIPTION})
    set(CPACK_DEBIAN_${key}_PACKAGE_NAME ${component} PARENT_SCOPE)
    set(CPACK_DEBIAN_${key}_DESCRIPTION "${ORBELT_DEB_${component}_SUMMARY}\n${description}" PARENT_SCOPE)
    set(CPACK_DEBIAN_${key}_PACKAGE_SECTION ${ORBELT_DEB_${component}_SECTION} PARENT_SCOPE)
    foreach(field DEPENDS RECOMMENDS)
      if(DEFINED ORBELT_DEB_${component}_${field})
        set(CPACK_DEBIAN_${key}_PACKAGE_${field} "${ORBELT_DEB_${component}_${field}}" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
  set(CPACK_COMPONENTS_ALL ${packages} PARENT_SCOPE)
endfunction()

set(CPACK_PACKAGE_NAME orbelt)
# CPack's own default summary: only then does the DEB generator take each
# package's first description line as its summary instead of putting one
# summary above them all.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VENDOR "Orbelt developers")
set(CPACK_PACKAGE_CONTACT "${ORBELT_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orbelt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORBELT_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE orbelt)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the binaries themselves (dpkg-shlibdeps), so they
# name the libraries the build actually links: Qt 6 for orbelt, none of Qt
# for orbelt-filter.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORBELT_HOMEPAGE}")
