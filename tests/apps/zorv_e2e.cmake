# The customer module "zorv" through the real QyrWorker process: every case on
# SQLite and PostgreSQL (skipped without QYR_TEST_PG).
qyr_add_test(test_zorv_e2e DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_e2e.cpp
  LIBS qyr_data qyr_platform qyr_base Qt6::Core Qt6::Sql
  PROPERTIES FIXTURES_REQUIRED peer_services)
target_compile_definitions(test_zorv_e2e PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>"
  QYR_HTTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/http_peer.json"
  QYR_LDAP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/ldap_peer.json")
add_dependencies(test_zorv_e2e QyrWorker)
