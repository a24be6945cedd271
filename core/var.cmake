# The variables module "var": variables, rights, text and command buffers,
# command control, ini objects, CSV and separated lines, the clipboard, files,
# folders and ZIP archives; its text, number and date functions come from
# qyr_varfuncs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QYR_LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(qyr_var STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarModule.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarIni.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarCsv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarFiles.cpp
)
target_link_libraries(qyr_var PUBLIC qyr_interp qyr_varfuncs qyr_db qyr_os qyr_text Qt6::Core
  PRIVATE PkgConfig::QYR_LIBZIP)
target_include_directories(qyr_var PUBLIC ${PROJECT_SOURCE_DIR})
