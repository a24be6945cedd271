# Connections and named queries: one binary, every shared case on SQLite,
# PostgreSQL and MariaDB (skipped without QYR_TEST_PG, QYR_TEST_MYSQL), the
# parameter scanner and each back-end's own cases.
qyr_add_test(test_db DB_BACKENDS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/db_backend_sqlite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_backend_pg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_backend_mysql.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_common.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_sqlite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_pg.cpp
  LIBS qyr_sql)
