# The graphical desktop as a module loaded on first need (libqyrgui.so beside
# the programs), and the loader every program links. The module links Qt Gui
# and nothing of this project's static libraries.
add_library(qyrgui MODULE
  ${CMAKE_CURRENT_LIST_DIR}/QyrGuiDesktop.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrGuiDesktopModule.cpp
)
target_link_libraries(qyrgui PRIVATE Qt6::Gui)
set_target_properties(qyrgui PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/apps)

add_library(qyr_guiloader STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QyrGuiLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrGuiLoader.cpp
)
target_link_libraries(qyr_guiloader PUBLIC qyr_text Qt6::Core)
target_include_directories(qyr_guiloader PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(qyr_guiloader PRIVATE QYR_GUI_MODULE_DIR="${CMAKE_BINARY_DIR}/apps")
# Whatever links the loader can find the module.
add_dependencies(qyr_guiloader qyrgui)
