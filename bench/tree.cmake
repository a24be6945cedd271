# The tree control against QTreeView over a QStandardItemModel: opening every
# node of 100,000 (100 × 100 × 10) and painting one screen, and the painting
# time at 1,000 and 100,000 nodes. Prints the ratios at the end.
add_executable(bench_tree ${CMAKE_CURRENT_LIST_DIR}/bench_tree.cpp)
target_link_libraries(bench_tree PRIVATE qyr_client benchmark::benchmark)
target_compile_definitions(bench_tree PRIVATE QYR_BUILD_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}")
