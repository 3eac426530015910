# SPDX-License-Identifier: GPL-3.0-or-later
# The parameters dialog, the about box and the program's pictures.
add_library(orbelt_ui_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UiFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenCentre.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClickableLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpDown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrackBarStyle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaskPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unAbout.cpp
)
qt_add_resources(orbelt_ui_dialogs "icons"
  PREFIX "/icons"
  BASE ${CMAKE_CURRENT_LIST_DIR}/icons
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/icons/orbelt.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/save.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/open.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/exit.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/params.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/run.svg
)
target_include_directories(orbelt_ui_dialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(orbelt_ui_dialogs PUBLIC Qt6::Widgets Qt6::Svg orbelt_engine orbelt_version)
