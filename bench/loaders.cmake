# The form module's loader threads against their floors (a main-thread loop
# of the same prepared statement per key; the synchronous #grd_data) with the
# main thread's longest stall, on SQLite and the servers QYR_TEST_PG /
# QYR_TEST_MYSQL name:
#   build/bench/bench_loaders [ROWS] [ROUNDS] [PARTS: grid,bulk,segment]
add_executable(bench_loaders ${CMAKE_CURRENT_LIST_DIR}/bench_loaders.cpp)
target_link_libraries(bench_loaders PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_trans GTest::gtest)
