# The page model: enumerations, page tree, segments, grid, cells, filter and sort.
qyr_add_test(test_pages
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_pagetypes.cpp
  LIBS qyr_pages
  LABELS pages)

# The controls' rules, the page utilities and the tree without widgets,
# painted on the recording canvas.
qyr_add_test(test_pages_controls
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_tree.cpp
  LIBS qyr_pages
  LABELS client)
