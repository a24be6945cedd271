# The graphical layer loaded on demand, in a program linked like the worker.
qyr_add_test(test_guiloader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_guiloader.cpp
  LIBS qyr_os qyr_guiloader)
