# Grid aggregates of $GVAL over 100,000 rows against raw loops over the same
# texts: sum against converting each text and adding (goal at least 0.5x the
# raw speed), the median against std::sort of the values (goal at least 0.3x).
add_executable(bench_grid_values ${CMAKE_CURRENT_LIST_DIR}/bench_grid_values.cpp)
target_link_libraries(bench_grid_values PRIVATE qyr_mod_frm qyr_mod_var benchmark::benchmark)
