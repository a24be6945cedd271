# #grd_loop against the worker's #sql_open loop over the same rows with the
# same one-line each-row command, on SQLite and the servers QYR_TEST_PG /
# QYR_TEST_MYSQL name:
#   build/bench/bench_gridloop [ROWS] [ROUNDS]
add_executable(bench_gridloop ${CMAKE_CURRENT_LIST_DIR}/bench_gridloop.cpp)
target_link_libraries(bench_gridloop PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_trans GTest::gtest)
