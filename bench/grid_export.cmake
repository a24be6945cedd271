# The workbook export of a 100,000 × 10 grid and the PDF export of a 5,000 × 8
# one in process (bench/bench_grid_export.cpp); the workbook's time compares
# with bench/xls_raw writing the same number of cells.
add_executable(bench_grid_export ${CMAKE_CURRENT_LIST_DIR}/bench_grid_export.cpp)
target_link_libraries(bench_grid_export PRIVATE qyr_mod_xls qyr_mod_pdf qyr_interp qyr_pages Qt6::Core)
