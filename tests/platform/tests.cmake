# Shared libraries opened on first use; the graphical layer loaded on demand,
# in a program linked like the worker; the operating-system helpers.
qyr_add_test(test_dynlib
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dynlib.cpp
  LIBS qyr_platform)
qyr_add_test(test_guiloader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_guiloader.cpp
  LIBS qyr_platform)
qyr_add_test(test_osstuff
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_osstuff.cpp
  LIBS qyr_platform_widgets)
