# The worker: its run in this process (with a test module that works on the
# database behind the script's back) and the real QyrWorker process, each on
# SQLite and on PostgreSQL (LABELS pg, skipped without QYR_TEST_PG).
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
  qyr_add_test(test_worker_run${_suffix}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_run.cpp
    LIBS qyr_worker qyr_frm
    ${_labels})
  target_compile_definitions(test_worker_run${_suffix} PRIVATE QYR_WORKER_PG=${_is_pg})

  qyr_add_test(test_worker_e2e${_suffix}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_e2e.cpp
    LIBS qyr_db qyr_text Qt6::Core
    ${_labels})
  target_compile_definitions(test_worker_e2e${_suffix} PRIVATE QYR_WORKER_PG=${_is_pg}
    QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
  add_dependencies(test_worker_e2e${_suffix} QyrWorker)
endforeach()
