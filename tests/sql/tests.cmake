# Connections and named queries: SQLite always, PostgreSQL when QYR_TEST_PG is set.
qyr_add_test(test_db_sqlite
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/db_backend_sqlite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_common.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_sqlite.cpp
  LIBS qyr_sql)
target_compile_definitions(test_db_sqlite PRIVATE QYR_DB_SUITE=DbSqlite)

qyr_add_test(test_db_pg
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/db_backend_pg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_common.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_db_pg.cpp
  LIBS qyr_sql
  LABELS pg)
target_compile_definitions(test_db_pg PRIVATE QYR_DB_SUITE=DbPg)
