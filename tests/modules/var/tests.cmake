# The variables module: functions, variables and buffers, ini objects,
# delimited text and clipboard, files, folders and ZIP archives.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QYR_LIBZIP REQUIRED IMPORTED_TARGET libzip)
qyr_add_test(test_varfuncs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_varfuncs.cpp
  LIBS qyr_mod_var)
qyr_add_test(test_var
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_var.cpp
  LIBS qyr_mod_var)
qyr_add_test(test_var_ini
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_var_ini.cpp
  LIBS qyr_mod_var)
qyr_add_test(test_var_csv
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_var_csv.cpp
  LIBS qyr_mod_var)
qyr_add_test(test_var_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_var_files.cpp
  LIBS qyr_mod_var PkgConfig::QYR_LIBZIP)
