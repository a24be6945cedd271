# The customer module "zorv": the seat allocator and the recalculations
# without a database, and the module's keywords on SQLite and PostgreSQL.
qyr_add_test(test_zorv_seats
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_seats.cpp
  LIBS qyr_mod_zorv)
qyr_add_test(test_zorv_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_text.cpp
  LIBS qyr_mod_zorv)
qyr_add_test(test_zorv_calc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_calc.cpp
  LIBS qyr_mod_zorv)
qyr_add_test(test_zorv_module DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_module.cpp
  LIBS qyr_mod_zorv qyr_mod_db qyr_mod_var)
qyr_add_test(test_zorv_functions DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_functions.cpp
  LIBS qyr_mod_zorv qyr_mod_db qyr_mod_var)
# The document-management calls against the loopback HTTP peer.
qyr_add_test(test_zorv_wd DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_wd.cpp
  LIBS qyr_mod_zorv qyr_mod_db qyr_mod_var
  PROPERTIES FIXTURES_REQUIRED peer_http)
target_compile_definitions(test_zorv_wd PRIVATE QYR_HTTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/http_peer.json")
# The directory search against the loopback slapd.
qyr_add_test(test_zorv_ldap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zorv_ldap.cpp
  LIBS qyr_mod_zorv qyr_mod_db qyr_mod_var
  PROPERTIES FIXTURES_REQUIRED peer_ldap)
target_compile_definitions(test_zorv_ldap PRIVATE QYR_LDAP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/ldap_peer.json")
