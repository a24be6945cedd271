# The scheduler's cycle and data module (SQLite; the PostgreSQL case carries
# the label pg), its window (offscreen), the operating-system helpers, and the
# programs end to end.
qyr_add_test(test_srvcycle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srvcycle.cpp
  LIBS qyr_sched)
qyr_add_test(test_srvwindow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srvwindow.cpp
  LIBS qyr_sched_window)
qyr_add_test(test_osstuff
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_osstuff.cpp
  LIBS qyr_os_widgets)

# End to end: the real QyrScheduler starts the real QyrWorker, both from the
# build's apps/ folder.
qyr_add_test(test_srv_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srv_e2e.cpp
  LIBS qyr_sched)
target_compile_definitions(test_srv_e2e PRIVATE QYR_SCHEDULER_BIN="$<TARGET_FILE:QyrScheduler>")
add_dependencies(test_srv_e2e QyrScheduler)
if(TARGET QyrWorker)
  add_dependencies(test_srv_e2e QyrWorker)
endif()

# A screenshot of the window on Xvfb (skipped without it); the PNG is left in
# the test's working folder.
qyr_add_test(test_srv_screenshot
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srv_screenshot.cpp
  LIBS qyr_sched_window)

qyr_add_test(test_srvcycle_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srvcycle_pg.cpp
  LIBS qyr_sched
  LABELS pg)
