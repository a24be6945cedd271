# Cross grids: #xgrd_xdata and #xgrd_data against a raw QSqlQuery read of the
# same rows, and #xgrd_calc against a plain loop over the same texts, on
# SQLite and the servers QYR_TEST_PG / QYR_TEST_MYSQL name:
#   build/bench/bench_crossgrid [ROWS] [ROUNDS]
add_executable(bench_crossgrid ${CMAKE_CURRENT_LIST_DIR}/bench_crossgrid.cpp)
target_link_libraries(bench_crossgrid PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var GTest::gtest)
