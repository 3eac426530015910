# SPDX-License-Identifier: GPL-3.0-or-later
# The main window, the progress window, the seam to the person in front of
# the screen, and the program's start-up.
add_library(orbelt_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ImageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkedViews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureImages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Reasons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiSeam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unProgress.cpp
)
target_link_libraries(orbelt_ui PUBLIC orbelt_ui_dialogs orbelt_imaging orbelt_engine Qt6::Widgets)
target_include_directories(orbelt_ui PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(orbelt ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(orbelt PRIVATE orbelt_ui)
set_target_properties(orbelt PROPERTIES
  OUTPUT_NAME orbelt
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ui
  WIN32_EXECUTABLE ON)

# What the progress display costs a run (bench/MainWindowRunBench.cpp).
if(ORBELT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  if(DEFINED ORBELT_TESTDATA_DIR)
    set(main_window_bench_data "${ORBELT_TESTDATA_DIR}")
  else()
    set(main_window_bench_data "${PROJECT_SOURCE_DIR}/../shared/testdata")
  endif()
  add_executable(main_window_run_bench ${PROJECT_SOURCE_DIR}/bench/MainWindowRunBench.cpp)
  target_link_libraries(main_window_run_bench PRIVATE orbelt_ui benchmark::benchmark)
  target_compile_definitions(main_window_run_bench PRIVATE ORBELT_TESTDATA_DIR="${main_window_bench_data}")
  set_target_properties(main_window_run_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

  # What a repaint of an image view costs at each zoom (bench/ImageViewPaintBench.cpp).
  add_executable(image_view_paint_bench ${PROJECT_SOURCE_DIR}/bench/ImageViewPaintBench.cpp)
  target_link_libraries(image_view_paint_bench PRIVATE orbelt_ui benchmark::benchmark)
  set_target_properties(image_view_paint_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
