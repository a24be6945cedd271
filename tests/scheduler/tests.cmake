# The scheduler's time definitions, cycle and data module (SQLite; the
# PostgreSQL case carries the label pg), its window (offscreen), and the
# programs end to end.
qyr_add_test(test_cmditem
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cmditem.cpp
  LIBS qyr_scheduler)
qyr_add_test(test_srvcycle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srvcycle.cpp
  LIBS qyr_scheduler)
# The cycle across the clock changes once more with TZ unset: the zone comes
# with the test clock's values.
add_test(NAME ClockZone.SrvCycle.ClockChangesNoExtraAndNoMissedStart
  COMMAND test_srvcycle --gtest_filter=SrvCycle.ClockChangesNoExtraAndNoMissedStart)
set_tests_properties(ClockZone.SrvCycle.ClockChangesNoExtraAndNoMissedStart PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QYR_TEST_CLOCK_ZONE=Europe/Berlin" ENVIRONMENT_MODIFICATION "TZ=unset:")
qyr_add_test(test_srvwindow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srvwindow.cpp
  LIBS qyr_scheduler)

# End to end: the real QyrScheduler starts the real QyrWorker, both from the
# build's apps/ folder.
qyr_add_test(test_srv_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srv_e2e.cpp
  LIBS qyr_scheduler)
target_compile_definitions(test_srv_e2e PRIVATE QYR_SCHEDULER_BIN="$<TARGET_FILE:QyrScheduler>")
add_dependencies(test_srv_e2e QyrScheduler QyrWorker)

# A screenshot of the window on Xvfb (skipped without it); the PNG is left in
# the test's working folder.
qyr_add_test(test_srv_screenshot
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srv_screenshot.cpp
  LIBS qyr_scheduler)

qyr_add_test(test_srvcycle_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_srvcycle_pg.cpp
  LIBS qyr_scheduler
  LABELS pg)
