# The "pdf" module: markup, page and column rules, text blocks and the grid
# on a recording canvas; and real QyrWorker runs whose documents poppler and
# zbarimg read back.
qyr_add_test(test_pdf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdf.cpp
  LIBS qyr_mod_pdf qyr_mod_var qyr_interp qyr_base Qt6::Core)
target_compile_definitions(test_pdf PRIVATE QYR_TEST_SOURCE="${CMAKE_CURRENT_LIST_DIR}/test_pdf.cpp")

qyr_add_test(test_worker_pdf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_pdf.cpp
  LIBS qyr_data qyr_base Qt6::Core Qt6::Sql)
target_compile_definitions(test_worker_pdf PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
add_dependencies(test_worker_pdf QyrWorker)

# The seat plans in real worker runs on SQLite, read back with poppler.
qyr_add_test(test_worker_pdf_bus
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_pdf_bus.cpp
  LIBS qyr_data qyr_base Qt6::Core Qt6::Sql)
target_compile_definitions(test_worker_pdf_bus PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
add_dependencies(test_worker_pdf_bus QyrWorker)
