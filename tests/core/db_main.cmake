# Stored passwords, the data module's start-up and the schema scripts.
qyr_add_test(test_crypt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypt.cpp
  LIBS qyr_db)
qyr_add_test(test_datamain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_datamain.cpp
  LIBS qyr_db)
qyr_add_test(test_datamain_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_datamain_pg.cpp
  LIBS qyr_db
  LABELS pg)
