# The worker's run in this process, with a test module that works on the
# database behind the script's back: every case on SQLite and PostgreSQL.
qyr_add_test(test_worker_run DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_run.cpp
  LIBS qyr_worker qyr_mod_frm)
