qyr_add_test(test_varfuncs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_varfuncs.cpp
  LIBS qyr_varfuncs)
