# #save of ROWS changed rows x 8 columns against a raw loop of prepared UPDATE
# statements in one transaction on the same connection, on SQLite and the
# servers QYR_TEST_PG / QYR_TEST_MYSQL name:
#   build/bench/bench_save [ROWS] [ROUNDS]
add_executable(bench_save ${CMAKE_CURRENT_LIST_DIR}/bench_save.cpp)
target_link_libraries(bench_save PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_trans GTest::gtest)
