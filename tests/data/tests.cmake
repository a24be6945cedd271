# The data module's start-up, system tables, record upsert, caches, the
# lookup list and the history-table generator. Each file compiles once; the
# database cases run on SQLite and on PostgreSQL (skipped without QYR_TEST_PG),
# most also on MariaDB (skipped without QYR_TEST_MYSQL).
qyr_add_test(test_datamain DB_BACKENDS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_datamain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_datamain_pg.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans)
qyr_add_test(test_systables DB_BACKENDS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_systables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_datacache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_upsert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_combohelper.cpp
    ${PROJECT_SOURCE_DIR}/tests/modules/trans/test_translation.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans)
# The history-table generator: its texts on SQLite, its scripts on both.
qyr_add_test(test_histsql DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_histsql_text.cpp ${CMAKE_CURRENT_LIST_DIR}/test_histsql_script.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans)
