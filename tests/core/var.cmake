qyr_add_test(test_var
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_var.cpp
  LIBS qyr_var)
