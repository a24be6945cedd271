# The spreadsheet module: keywords and functions through a root interpreter,
# the workbook model, and its .xlsx and .csv files read and written in process.
qyr_add_test(test_xls
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_xls.cpp ${CMAKE_CURRENT_LIST_DIR}/test_xls_files.cpp
  LIBS qyr_mod_xls)

# The order rules of the fixed flight report on its model.
qyr_add_test(test_xls_reports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_xls_reports.cpp
  LIBS qyr_mod_xls)

# The page and segment exports, read back with openpyxl.
qyr_add_test(test_xls_pageexport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_xls_pageexport.cpp
  LIBS qyr_mod_xls)
