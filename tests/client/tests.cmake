# The views offscreen with the shipped fonts and styles: fonts, theme, the
# tree and the controls through QTest, and one screenshot written to the
# build folder (client_foundation.png).
find_package(Qt6 REQUIRED COMPONENTS Test)
qyr_add_test(test_client
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ClientTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_canvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_fonts_theme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_pageview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_gridview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_client_program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_charts.cpp
  LIBS qyr_client Qt6::Test
  LABELS client
  PROPERTIES ENVIRONMENT "QYR_ICON_FONT_DIR=${QYR_ICON_FONT_DIR}")
target_compile_definitions(test_client PRIVATE
  QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles" QYR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")

# The form module's layouts and controls through the widget views of a tab.
qyr_add_test(test_client_formviews
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ClientTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_formviews.cpp
  LIBS qyr_client qyr_mod_frm Qt6::Test
  LABELS client frm
  PROPERTIES ENVIRONMENT "QYR_ICON_FONT_DIR=${QYR_ICON_FONT_DIR}")
target_compile_definitions(test_client_formviews PRIVATE QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")

# The change-history dialog opened by a header button, offscreen, with one
# screenshot in the build folder (history_dialog.png).
qyr_add_test(test_client_history
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ClientTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_history_dialog.cpp
  LIBS qyr_client qyr_mod_frm Qt6::Test
  LABELS client frm
  PROPERTIES ENVIRONMENT "QYR_ICON_FONT_DIR=${QYR_ICON_FONT_DIR}")
target_compile_definitions(test_client_history PRIVATE
  QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles" QYR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
