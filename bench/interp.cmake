# The interpreter's line loop; compare_tcl.sh runs it next to tclsh.
add_executable(bench_interp ${CMAKE_CURRENT_LIST_DIR}/bench_interp.cpp)
target_link_libraries(bench_interp PRIVATE qyr_interp qyr_mod_var benchmark::benchmark)
