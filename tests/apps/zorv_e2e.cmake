# The customer module "zorv" through the real QyrWorker process (SQLite, and
# PostgreSQL with LABELS pg, skipped without QYR_TEST_PG).
foreach(_backend sqlite pg)
  if(_backend STREQUAL "pg")
    set(_suffix _pg)
    set(_labels LABELS pg)
    set(_is_pg 1)
  else()
    set(_suffix "")
    set(_labels "")
    set(_is_pg 0)
  endif()
  qyr_add_test(test_zorv_e2e${_suffix}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_e2e.cpp
    LIBS qyr_data qyr_base Qt6::Core Qt6::Sql
    ${_labels})
  target_compile_definitions(test_zorv_e2e${_suffix} PRIVATE QYR_WORKER_PG=${_is_pg}
    QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
  add_dependencies(test_zorv_e2e${_suffix} QyrWorker)
endforeach()
