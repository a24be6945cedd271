# The page model: enumerations, page tree, segments, grid, cells, filter and
# sort, and the grid cache.
qyr_add_test(test_pages
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_pagetypes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_grid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_cells.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_filtersort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_gridcache.cpp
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

# The client program's models: menu, dialog sizes, log view, history,
# captions, information keys and the login settings.
qyr_add_test(test_pages_client
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_client_models.cpp
  LIBS qyr_pages
  LABELS client)

# Diagrams, maps and pictures: the models, their painting on the recording
# canvas and rasters, and the picture cache.
qyr_add_test(test_pages_charts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_diagram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_map.cpp
  LIBS qyr_pages
  LABELS pages)

# The grid on screen without widgets: layout, painting on the recording
# canvas, selection, keys, inline editors and the mouse.
qyr_add_test(test_pages_grid
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_gridpaint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_gridinput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_gridfilterdialog.cpp
  LIBS qyr_pages
  LABELS pages)
