# The scheduler's cycle on 10,000 schedule rows: reload, checking ticks and the
# delay from a job's due time to its worker's start.
add_executable(bench_scheduler ${CMAKE_CURRENT_LIST_DIR}/bench_scheduler.cpp)
target_link_libraries(bench_scheduler PRIVATE qyr_scheduler benchmark::benchmark)
