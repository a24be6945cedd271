# The "db" script module through a root interpreter: SQLite always,
# PostgreSQL when QYR_TEST_PG is set.
qyr_add_test(test_dbmodule
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dbmodule.cpp
  LIBS qyr_mod_db qyr_mod_var)
qyr_add_test(test_dbmodule_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dbmodule.cpp
  LIBS qyr_mod_db qyr_mod_var
  LABELS pg)
target_compile_definitions(test_dbmodule_pg PRIVATE QYR_SYSTABLES_PG)
