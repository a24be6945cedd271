# Operating-system helpers: window bounds, opening files through the desktop,
# folder keywords, the clipboard. The QWidget overloads are a library of their
# own, so programs without widgets do not link Qt Widgets.
add_library(qyr_os STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uOsStuff.h
  ${CMAKE_CURRENT_LIST_DIR}/uOsStuff.cpp
)
target_link_libraries(qyr_os PUBLIC qyr_text qyr_guiloader Qt6::Core)
target_include_directories(qyr_os PUBLIC ${PROJECT_SOURCE_DIR})

add_library(qyr_os_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uOsStuffWidgets.cpp
)
target_link_libraries(qyr_os_widgets PUBLIC qyr_os Qt6::Widgets)
