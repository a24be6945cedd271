# The grid on screen against QTableView over a QStandardItemModel of the same
# 100,000 × 10 cells: painting one screen, and one key move with the repaint;
# our painting at 1,000 against 100,000 rows. Prints the ratios at the end.
add_executable(bench_gridview ${CMAKE_CURRENT_LIST_DIR}/bench_gridview.cpp)
target_link_libraries(bench_gridview PRIVATE qyr_client benchmark::benchmark)
target_compile_definitions(bench_gridview PRIVATE QYR_BUILD_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}")
