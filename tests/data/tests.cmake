# The data module's start-up, system tables, record upsert, caches and the
# lookup list: SQLite always, PostgreSQL when QYR_TEST_PG is set.
qyr_add_test(test_datamain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_datamain.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans)
qyr_add_test(test_datamain_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_datamain_pg.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans
  LABELS pg)
set(_systables_tests
  ${CMAKE_CURRENT_LIST_DIR}/test_systables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_datacache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_upsert.cpp
  ${PROJECT_SOURCE_DIR}/tests/modules/trans/test_translation.cpp
)
qyr_add_test(test_systables
  SOURCES ${_systables_tests} ${CMAKE_CURRENT_LIST_DIR}/test_combohelper.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans)
qyr_add_test(test_systables_pg
  SOURCES ${_systables_tests}
  LIBS qyr_data qyr_mod_var qyr_mod_trans
  LABELS pg)
target_compile_definitions(test_systables_pg PRIVATE QYR_SYSTABLES_PG)
# The history-table generator: its texts on SQLite, its scripts on SQLite and
# PostgreSQL.
qyr_add_test(test_histsql
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_histsql_text.cpp ${CMAKE_CURRENT_LIST_DIR}/test_histsql_script.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans)
qyr_add_test(test_histsql_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_histsql_script.cpp
  LIBS qyr_data qyr_mod_var qyr_mod_trans
  LABELS pg)
target_compile_definitions(test_histsql_pg PRIVATE QYR_SYSTABLES_PG)
