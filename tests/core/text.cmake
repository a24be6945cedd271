qyr_add_test(test_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_types.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_format.cpp
  LIBS qyr_text)
