# The XML module: the document tree with its parser, writers and raw-text
# search, and the script keywords and functions.
qyr_add_test(test_xml_node
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_xml_node.cpp
  LIBS qyr_mod_xml)
qyr_add_test(test_xml_module
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_xml_module.cpp
  LIBS qyr_mod_xml qyr_mod_var)
