qyr_add_test(test_ini
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_encoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ini.cpp
  LIBS qyr_text)
