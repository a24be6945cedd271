qyr_add_test(test_cmditem
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cmditem.cpp
  LIBS qyr_sched_items)
