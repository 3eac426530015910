# SPDX-License-Identifier: GPL-3.0-or-later
# The main window and the progress window, headless through the scripted
# seam, and the real dialogs behind the seam.
add_library(orbelt_ui_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/TestBitmaps.cpp)
target_link_libraries(orbelt_ui_test_support PUBLIC orbelt_imaging Qt6::Core)
target_include_directories(orbelt_ui_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})

foreach(name MainWindowTest ImageViewsTest ProgressWindowTest DesktopSeamTest)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE orbelt_ui orbelt_ui_test_support Qt6::Test)
  add_test(NAME ui.${name} COMMAND ${name})
  set_tests_properties(ui.${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
endforeach()
