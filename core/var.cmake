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
  PRIVATE qyr_dynlib)
# libzip is opened on the first #zip_create; only its headers are needed here.
qyr_library_soname(QYR_LIBZIP_SONAME libzip.so.4 ${QYR_LIBZIP_LINK_LIBRARIES})
target_include_directories(qyr_var PRIVATE ${QYR_LIBZIP_INCLUDE_DIRS})
target_compile_options(qyr_var PRIVATE ${QYR_LIBZIP_CFLAGS_OTHER})
target_compile_definitions(qyr_var PRIVATE QYR_LIBZIP_SONAME="${QYR_LIBZIP_SONAME}")
target_include_directories(qyr_var PUBLIC ${PROJECT_SOURCE_DIR})
