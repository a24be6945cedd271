qyr_add_test(test_interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_interp.cpp
  LIBS qyr_interp)
qyr_add_test(test_linecache
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_linecache.cpp
  LIBS qyr_interp)
qyr_add_test(test_userinterface
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_userinterface.cpp
  LIBS qyr_interp)
qyr_add_test(test_codelines
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_codelines.cpp
  LIBS qyr_interp)
