# The JSON module: the document tree with its parser and writer, and the
# script keywords and functions.
qyr_add_test(test_json_node
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_json_node.cpp
  LIBS qyr_mod_json)
qyr_add_test(test_json_module
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_json_module.cpp
  LIBS qyr_mod_json qyr_mod_var)
