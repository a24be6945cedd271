qyr_add_test(test_interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_interp.cpp
  LIBS qyr_interp)
