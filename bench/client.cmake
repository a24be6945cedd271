# The client's log view against QPlainTextEdit (100,000 lines, limit 10,000);
# bench/client_bench.sh times the client's cold start against the worker.
add_executable(bench_client ${CMAKE_CURRENT_LIST_DIR}/bench_client.cpp)
target_link_libraries(bench_client PRIVATE qyr_client benchmark::benchmark)
target_compile_definitions(bench_client PRIVATE QYR_BUILD_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}")
