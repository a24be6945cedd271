# Which module answers every keyword and function name, against the table of
# answers the dispatch gave before the modules shared one table mechanism.
qyr_add_test(test_dispatch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dispatch.cpp
  LIBS qyr_mod_db qyr_mod_frm qyr_mod_json qyr_mod_pdf qyr_mod_trans qyr_mod_var qyr_mod_web qyr_mod_xls
       qyr_mod_xml qyr_mod_zorv)
target_compile_definitions(test_dispatch PRIVATE QYR_DISPATCH_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/dispatch_golden.tsv")
