# The "db" script module through a root interpreter: every case on SQLite,
# PostgreSQL and MariaDB (skipped without QYR_TEST_PG, QYR_TEST_MYSQL).
qyr_add_test(test_dbmodule DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dbmodule.cpp
  LIBS qyr_mod_db qyr_mod_var)
