# The form module's worker keywords, server log and functions.
qyr_add_test(test_frm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm.cpp
  LIBS qyr_mod_frm)
