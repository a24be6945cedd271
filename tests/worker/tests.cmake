# The worker's run in this process, with a test module that works on the
# database behind the script's back: SQLite and PostgreSQL (LABELS pg).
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
    LIBS qyr_worker qyr_mod_frm
    ${_labels})
  target_compile_definitions(test_worker_run${_suffix} PRIVATE QYR_WORKER_PG=${_is_pg})
endforeach()
