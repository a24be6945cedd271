# #save of ROWS changed rows of a JSON grid over HTTP against curl sending the
# same requests, on the loopback peer (bench/save_http_bench.sh); run with:
#   cmake --build BUILD --target bench_save_http_run
add_executable(bench_save_http ${CMAKE_CURRENT_LIST_DIR}/bench_save_http.cpp)
target_link_libraries(bench_save_http PRIVATE qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_json qyr_mod_web GTest::gtest)
add_custom_target(bench_save_http_run
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/save_http_bench.sh $<TARGET_FILE:bench_save_http>
  DEPENDS bench_save_http
  USES_TERMINAL)
