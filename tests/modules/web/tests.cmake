# The network module against the loopback HTTP peer (fixture peer_http).
qyr_add_test(test_web
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_web.cpp
  LIBS qyr_mod_web qyr_pages
  PROPERTIES FIXTURES_REQUIRED peer_http)
target_compile_definitions(test_web PRIVATE QYR_HTTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/http_peer.json")

# Mail messages, key exchange lists, and the server-key question against the
# loopback SSH peer (fixture peer_ssh).
qyr_add_test(test_web_transfer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_web_transfer.cpp
  LIBS qyr_mod_web
  PROPERTIES FIXTURES_REQUIRED peer_ssh)
target_compile_definitions(test_web_transfer PRIVATE QYR_SSH_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/ssh_peer.json")
