# What a system-wide installation holds: the two programs, the menu entry,
# the icon in the hicolor theme, and the manual page of orbelt-filter.
include(GNUInstallDirs)

if(TARGET orbelt-filter)
  install(TARGETS orbelt-filter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual pages are installed compressed, as Debian's policy asks; -n keeps
  # the archive free of time stamps, so rebuilds give the same bytes.
  set(man_page ${PROJECT_BINARY_DIR}/packaging/orbelt-filter.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/orbelt-filter.1.in ${man_page} @ONLY)
  add_custom_command(OUTPUT ${man_page}.gz
    COMMAND gzip -9 -n -c ${man_page} > ${man_page}.gz
    DEPENDS ${man_page}
    COMMENT "Compressing the manual page")
  add_custom_target(orbelt_man_page ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(ORBELT_APP_ICON ${PROJECT_SOURCE_DIR}/ui/icons/orbelt.svg)
if(TARGET orbelt AND EXISTS ${ORBELT_APP_ICON})
  install(TARGETS orbelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/orbelt.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${ORBELT_APP_ICON}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
  add_executable(orbelt_render_icon ${PROJECT_SOURCE_DIR}/packaging/RenderIcon.cpp)
  target_link_libraries(orbelt_render_icon PRIVATE Qt6::Gui Qt6::Svg)
  set(icon_pngs)
  foreach(size 16 32 48 256)
    set(png ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/orbelt.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
      COMMAND orbelt_render_icon ${ORBELT_APP_ICON} ${size} ${png}
      DEPENDS orbelt_render_icon ${ORBELT_APP_ICON}
      COMMENT "Rendering the application icon at ${size}x${size}")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(orbelt_icon_pngs ALL DEPENDS ${icon_pngs})
endif()

# cpack -G DEB: a Debian package whose dependencies come from the binaries
# themselves (dpkg-shlibdeps), so they name the Qt 6 runtime actually linked.
set(CPACK_PACKAGE_NAME orbelt)
set(CPACK_PACKAGE_VENDOR "Orbelt")
set(CPACK_PACKAGE_CONTACT "Orbelt developers <orbelt@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adaptive median filter for 8-bit palette BMP images")
set(CPACK_PACKAGE_DESCRIPTION
    "Orbelt 2005 replaces every pixel by the median of the non-zero values of a\nsquare or cross window whose size is chosen per pixel: wide where the image\nis flat, narrow at edges and detail. It comes as a Qt 6 desktop program with\na Russian interface, orbelt, and a command-line tool, orbelt-filter.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orbelt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Russian texts (the standard buttons, the file dialogs); the program
# works without them, in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orbelt.example.org/")
include(CPack)
