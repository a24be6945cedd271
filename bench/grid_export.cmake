# The workbook export of a 100,000 × 10 grid in process (bench/bench_grid_export.cpp);
# compare its time with bench/xls_raw writing the same number of cells.
add_executable(bench_grid_export ${CMAKE_CURRENT_LIST_DIR}/bench_grid_export.cpp)
target_link_libraries(bench_grid_export PRIVATE qyr_mod_xls qyr_interp qyr_pages Qt6::Core)
