# Shared libraries opened on first use.
qyr_add_test(test_dynlib
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dynlib.cpp
  LIBS qyr_dynlib)
