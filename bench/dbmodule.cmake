# The "db" module's migration and transfer files against sqlite3 -csv piped
# into psql \copy (bench/dbmodule_bench.sh); run with:
#   cmake --build BUILD --target bench_dbmodule
if(TARGET QyrWorker)
  add_custom_target(bench_dbmodule
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dbmodule_bench.sh $<TARGET_FILE:QyrWorker>
    DEPENDS QyrWorker
    USES_TERMINAL)
endif()
