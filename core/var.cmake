# The variables module "var": variables, rights, text and command buffers,
# command control; its text, number and date functions come from qyr_varfuncs.
add_library(qyr_var STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarModule.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarModule.cpp
)
target_link_libraries(qyr_var PUBLIC qyr_interp qyr_varfuncs qyr_text Qt6::Core)
target_include_directories(qyr_var PUBLIC ${PROJECT_SOURCE_DIR})
