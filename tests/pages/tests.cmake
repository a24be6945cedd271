# The page model: enumerations, page tree, segments, grid, cells, filter and sort.
qyr_add_test(test_pages
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_pagetypes.cpp
  LIBS qyr_pages
  LABELS pages)
