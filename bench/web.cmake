# HTTP requests of the worker against the curl command-line client on the
# loopback peer (bench/web_bench.sh); run with: cmake --build BUILD --target bench_web
add_custom_target(bench_web
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/web_bench.sh $<TARGET_FILE:QyrWorker>
  DEPENDS QyrWorker
  USES_TERMINAL)
