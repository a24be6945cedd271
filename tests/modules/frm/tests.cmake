# The form module's worker keywords, server log and functions.
qyr_add_test(test_frm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm.cpp
  LIBS qyr_mod_frm)

# The form module in interactive mode with headless views: keyword table,
# layouts, console, page skeleton, page status, checks and events.
qyr_add_test(test_frm_client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_client.cpp
  LIBS qyr_mod_frm
  LABELS frm)

# Grids by script with the real "var" and "db" modules on SQLite: segments,
# columns, lookup lists, null values, $GVAL, $GRD_CHECK, $GRD_REGEX, #page_check.
qyr_add_test(test_frm_grids
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_grids.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# #grd_data on SQLite, PostgreSQL and MariaDB: every data source, the row
# fill, the join fill, automatic columns and the grid cache.
qyr_add_test(test_frm_griddata DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_griddata.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_json qyr_mod_xml)

# Diagram, button, text, memo, picture and map segments by script on SQLite;
# the saved map view also on PostgreSQL.
qyr_add_test(test_frm_segments DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_segments.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# #page_xls, #page_pdf and the segment header buttons "X" and "Y" with the real
# "xls" and "pdf" modules, without them, and with a cancelled save dialog.
qyr_add_test(test_frm_exports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_exports.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_xls qyr_mod_pdf
  LABELS frm)

# #save and #cancel on SQLite, PostgreSQL and MariaDB: grid, value-list,
# node-grid and map rows, memos, map views, read back from the database.
qyr_add_test(test_frm_save DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_save.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# Value lists on SQLite, PostgreSQL and MariaDB: #vl_seg, #vl_line, #vl_data
# (by key, by statement, from JSON, null values and insert marks), #vl_hist
# and the per-record fill the value-list loader shares.
qyr_add_test(test_frm_valuelists DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_valuelists.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_json
  LABELS frm)

# The grid row commands, #page_val and the row loops on SQLite, PostgreSQL
# and MariaDB: grids filled from a table, then added to, changed, found,
# sorted, pasted into, looped over, counted and searched for duplicates.
qyr_add_test(test_frm_rows DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_rows.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# The change-history dialog's model on SQLite, PostgreSQL and MariaDB: its own
# interpreter running the stored history commands, the information keys for
# grids, value lists and memos, and history tables from the generator.
qyr_add_test(test_frm_history DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_history.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# The loader threads on SQLite, PostgreSQL and MariaDB pools and the HTTP
# peer: #grd_thread, #vl_thread, #tree_fillthread and #grd_data q=thread and
# q=xmlthread, stops and lifetimes.
qyr_add_test(test_frm_loaders DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_loaders.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_json qyr_mod_web qyr_mod_xml
  LABELS frm
  PROPERTIES FIXTURES_REQUIRED peer_http)
target_compile_definitions(test_frm_loaders PRIVATE
  QYR_HTTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/http_peer.json")

# Cross grids on SQLite, PostgreSQL and MariaDB: columns generated from a
# query, cells by row, column and sub-group keys, and their totals.
qyr_add_test(test_frm_crossgrids DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_crossgrids.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# Node grids on SQLite, PostgreSQL and MariaDB: #sgrd_seg, #sgrd_hf,
# #sgrd_node and #sgrd_data with levels, node conditions, cells defined by
# the node lines, rights and errors.
qyr_add_test(test_frm_nodegrids DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_nodegrids.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var
  LABELS frm)

# Trees by script: #tree_add, #tree_sel, the history, the select and open
# handlers and #page_fill on SQLite; the tree fills and the grid cache across
# #page_fill on SQLite, PostgreSQL and MariaDB.
qyr_add_test(test_frm_tree DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_tree.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_json
  LABELS frm)

# #save of segments filled from JSON or XML with the real "json", "web" and
# "xml" modules against the loopback HTTP peer, which keeps every request:
# JSON grids and value lists over HTTP, row commands, XML grids.
qyr_add_test(test_frm_savehttp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frm_savehttp.cpp
  LIBS qyr_mod_frm qyr_mod_db qyr_mod_var qyr_mod_json qyr_mod_web qyr_mod_xml
  LABELS frm
  PROPERTIES FIXTURES_REQUIRED peer_http)
target_compile_definitions(test_frm_savehttp PRIVATE
  QYR_HTTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/http_peer.json")
