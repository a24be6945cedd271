qyr_add_test(test_secretmask
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_secretmask.cpp
  LIBS qyr_secretmask)
