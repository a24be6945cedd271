# The spreadsheet module against libxlsxwriter called directly (writing) and
# openpyxl in read-only mode (reading), 1,000,000 cells each way
# (bench/xls_bench.sh); run with: cmake --build BUILD --target bench_xls
find_package(PkgConfig REQUIRED)
pkg_check_modules(QYR_BENCH_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
add_executable(xls_raw ${CMAKE_CURRENT_LIST_DIR}/xls_raw.cpp)
target_link_libraries(xls_raw PRIVATE PkgConfig::QYR_BENCH_XLSXWRITER)
add_custom_target(bench_xls
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/xls_bench.sh $<TARGET_FILE:QyrWorker> $<TARGET_FILE:xls_raw>
  DEPENDS QyrWorker xls_raw
  USES_TERMINAL)
