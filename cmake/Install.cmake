# SPDX-License-Identifier: GPL-3.0-or-later
# What a system-wide installation holds. Every file belongs to the install
# component named after the Debian package that carries it (cmake/Packaging.cmake):
#   orbelt-filter  the command-line tool and its manual page; links no Qt
#   orbelt         the desktop program, its manual page, the menu entry, the
#                  AppStream metainfo and the icon in the hicolor theme
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)

# Manual pages are installed compressed, as Debian's policy asks; -n keeps
# the archive free of time stamps, so rebuilds give the same bytes.
function(orbelt_install_man_page name component)
  set(page ${PROJECT_BINARY_DIR}/packaging/${name}.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}(1)")
  add_custom_target(orbelt_man_page_${name} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

if(TARGET orbelt-filter)
  install(TARGETS orbelt-filter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orbelt-filter)
  orbelt_install_man_page(orbelt-filter orbelt-filter)
endif()

set(ORBELT_APP_ICON ${PROJECT_SOURCE_DIR}/ui/icons/orbelt.svg)
if(TARGET orbelt AND EXISTS ${ORBELT_APP_ICON})
  install(TARGETS orbelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orbelt)
  orbelt_install_man_page(orbelt orbelt)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${ORBELT_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT orbelt)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${ORBELT_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT orbelt)
  install(FILES ${ORBELT_APP_ICON}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT orbelt)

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
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT orbelt)
  endforeach()
  add_custom_target(orbelt_icon_pngs ALL DEPENDS ${icon_pngs})
endif()

orbelt_add_packages()
include(CPack)
