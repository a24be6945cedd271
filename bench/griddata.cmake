# #grd_data q=sql and q=join against a raw QSqlQuery loop on the same
# connection, and the heap of the filled grid against its texts, on SQLite and
# the servers QYR_TEST_PG / QYR_TEST_MYSQL name:
#   build/bench/bench_griddata [ROWS] [ROUNDS]
add_executable(bench_griddata ${CMAKE_CURRENT_LIST_DIR}/bench_griddata.cpp)
target_link_libraries(bench_griddata PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_trans GTest::gtest)
