# SPDX-License-Identifier: GPL-3.0-or-later
# Headless tests of the parameters dialog, the about box and the icons.
function(orbelt_add_dialog_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE orbelt_ui_dialogs Qt6::Test)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

orbelt_add_dialog_test(ui_config_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/ConfigDialogTest.cpp)
orbelt_add_dialog_test(ui_about_box_tests ${CMAKE_CURRENT_LIST_DIR}/AboutBoxTest.cpp)
orbelt_add_dialog_test(ui_icons_tests ${CMAKE_CURRENT_LIST_DIR}/IconsTest.cpp)
