# A 200-page document of text, marked-up blocks and tables through the worker,
# against python3 reportlab (platypus) building the same content
# (bench/pdf_bench.sh); run with: cmake --build BUILD --target bench_pdf
add_custom_target(bench_pdf
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pdf_bench.sh $<TARGET_FILE:QyrWorker>
  DEPENDS QyrWorker qyrpdfcanvas
  USES_TERMINAL)
