# The worker process against the sqlite3 and psql command-line clients
# (bench/worker_bench.sh); run with: cmake --build BUILD --target bench_worker
add_custom_target(bench_worker
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/worker_bench.sh $<TARGET_FILE:QyrWorker>
  DEPENDS QyrWorker
  USES_TERMINAL)
