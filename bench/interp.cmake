# The interpreter's line loop; compare_tcl.sh runs it next to tclsh.
add_executable(bench_interp ${CMAKE_CURRENT_LIST_DIR}/bench_interp.cpp)
target_link_libraries(bench_interp PRIVATE qyr_interp qyr_mod_db qyr_mod_frm qyr_mod_json qyr_mod_pdf qyr_mod_trans qyr_mod_var
  qyr_mod_web qyr_mod_xls qyr_mod_xml qyr_mod_zorv benchmark::benchmark)
