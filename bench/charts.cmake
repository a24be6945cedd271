# Diagrams and maps against plain QPainter loops drawing the same things:
# Prepare plus one paint of ten years of days × 5 series, MapRefresh of
# 2,000 check items, and one zoom step of that map with its repaint.
add_executable(bench_charts ${CMAKE_CURRENT_LIST_DIR}/bench_charts.cpp)
target_link_libraries(bench_charts PRIVATE qyr_client benchmark::benchmark)
target_compile_definitions(bench_charts PRIVATE QYR_BUILD_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}")
