# The form module "frm": its worker keywords and server log, and its functions.
add_library(qyr_frm STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrFrmModule.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrFrmModule.cpp
)
target_link_libraries(qyr_frm PUBLIC qyr_interp qyr_secretmask qyr_text Qt6::Core)
target_include_directories(qyr_frm PUBLIC ${PROJECT_SOURCE_DIR})
