# The form module's console and page skeleton with headless views: #cout
# lines with m=1,000 against as many #setval lines (the interpreter's own
# rate; goal within 3x, time linear in the line count), each warm (a command
# run again) and cold (lines never seen before), at 10,000, 100,000 and
# 300,000 lines; and a page of 20 divisions x 10 categories built by script
# and laid out (goal under 50 ms).
add_executable(bench_frm ${CMAKE_CURRENT_LIST_DIR}/bench_frm.cpp)
target_link_libraries(bench_frm PRIVATE qyr_mod_frm qyr_mod_var benchmark::benchmark)
