# The worker process against the sqlite3 and psql command-line clients
# (bench/worker_bench.sh), with an empty program linked like the worker as the
# floor of its start; run with: cmake --build BUILD --target bench_worker
find_package(SQLite3 REQUIRED)
add_executable(worker_floor ${CMAKE_CURRENT_LIST_DIR}/worker_floor.cpp)
target_link_libraries(worker_floor PRIVATE Qt6::Core Qt6::Sql SQLite::SQLite3)
add_custom_target(bench_worker
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/worker_bench.sh $<TARGET_FILE:QyrWorker> 20 $<TARGET_FILE:worker_floor>
  DEPENDS QyrWorker worker_floor
  USES_TERMINAL)
