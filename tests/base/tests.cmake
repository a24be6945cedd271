qyr_add_test(test_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_types.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_format.cpp
  LIBS qyr_base)
qyr_add_test(test_ini
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_encoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_ini.cpp
  LIBS qyr_base)
qyr_add_test(test_crypt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypt.cpp
  LIBS qyr_base)
qyr_add_test(test_secretmask
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_secretmask.cpp
  LIBS qyr_base)
qyr_add_test(test_localzone
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_localzone.cpp
  LIBS qyr_base)
