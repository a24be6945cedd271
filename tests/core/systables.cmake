# System tables, record upsert, caches and the "trans" module: SQLite always,
# PostgreSQL when QYR_TEST_PG is set.
set(_systables_tests
  ${CMAKE_CURRENT_LIST_DIR}/test_systables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_datacache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_upsert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_translation.cpp
)
qyr_add_test(test_systables
  SOURCES ${_systables_tests} ${CMAKE_CURRENT_LIST_DIR}/test_combohelper.cpp
  LIBS qyr_systables)
qyr_add_test(test_systables_pg
  SOURCES ${_systables_tests}
  LIBS qyr_systables
  LABELS pg)
target_compile_definitions(test_systables_pg PRIVATE QYR_SYSTABLES_PG)
