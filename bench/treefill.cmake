# #tree_fillsql in three levels against a raw QSqlQuery loop on the same
# connection, on SQLite and the servers QYR_TEST_PG / QYR_TEST_MYSQL name:
#   build/bench/bench_treefill [ROWS] [ROUNDS]
add_executable(bench_treefill ${CMAKE_CURRENT_LIST_DIR}/bench_treefill.cpp)
target_link_libraries(bench_treefill PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var GTest::gtest)
