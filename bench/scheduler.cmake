# The scheduler's cycle on 10,000 schedule rows: reload, checking ticks and the
# delay from a job's due time to its worker's start.
add_executable(bench_scheduler ${CMAKE_CURRENT_LIST_DIR}/bench_scheduler.cpp)
target_link_libraries(bench_scheduler PRIVATE qyr_scheduler benchmark::benchmark)

# Several real schedulers on one PostgreSQL database (bench/multisched_bench.sh);
# run with: cmake --build BUILD --target bench_multisched
add_custom_target(bench_multisched
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/multisched_bench.sh ${CMAKE_BINARY_DIR}
  DEPENDS QyrScheduler QyrWorker
  USES_TERMINAL)

# The reload with TZ set and unset (bench/reload_bench.sh); run with:
# cmake --build BUILD --target bench_reload
add_custom_target(bench_reload
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reload_bench.sh $<TARGET_FILE:bench_scheduler>
  DEPENDS bench_scheduler
  USES_TERMINAL)
