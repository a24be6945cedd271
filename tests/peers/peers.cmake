# Loopback peers for the network tests, started and stopped by CTest fixtures.
# A test that needs one adds PROPERTIES FIXTURES_REQUIRED <fixture> to its
# qyr_add_test and reads the peer's ports from its state file, whose path
# (${CMAKE_BINARY_DIR}/tests/peers/http_peer.json) it gets compiled in as
# QYR_HTTP_PEER_STATE (tests/peers/HttpPeer.h reads it). The fixture
# peer_services starts every peer, for tests that need more than one (a
# test's properties hold one value each, so it cannot list two fixtures).

# peer_http: HTTP and HTTPS (self-signed certificate made per run) on free
# ports of 127.0.0.1 (tests/peers/http_peer.py).
set(_http_peer_state ${CMAKE_BINARY_DIR}/tests/peers/http_peer.json)
add_test(NAME peer_http_start
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/http_peer.py start --state ${_http_peer_state})
set_tests_properties(peer_http_start PROPERTIES FIXTURES_SETUP "peer_http;peer_services" TIMEOUT 60)
add_test(NAME peer_http_stop
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/http_peer.py stop --state ${_http_peer_state})
set_tests_properties(peer_http_stop PROPERTIES FIXTURES_CLEANUP "peer_http;peer_services" TIMEOUT 60)

# peer_ldap: Debian's slapd in a temporary folder with its own slapd.conf, on a
# free port of 127.0.0.1, StartTLS with a certificate made per run
# (tests/peers/ldap_peer.py; tests read tests/peers/LdapPeer.h).
set(_ldap_peer_state ${CMAKE_BINARY_DIR}/tests/peers/ldap_peer.json)
add_test(NAME peer_ldap_start
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/ldap_peer.py start --state ${_ldap_peer_state})
set_tests_properties(peer_ldap_start PROPERTIES FIXTURES_SETUP "peer_ldap;peer_services" TIMEOUT 60)
add_test(NAME peer_ldap_stop
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/ldap_peer.py stop --state ${_ldap_peer_state})
set_tests_properties(peer_ldap_stop PROPERTIES FIXTURES_CLEANUP "peer_ldap;peer_services" TIMEOUT 60)

# peer_smtp, peer_ftp, peer_ssh: the mail, FTP/FTPS and SFTP peers
# (tests/peers/*_peer.py over peer_control.py), state files
# ${CMAKE_BINARY_DIR}/tests/peers/<name>_peer.json read with PeerState.h.
foreach(_peer smtp ftp ssh)
  set(_state ${CMAKE_BINARY_DIR}/tests/peers/${_peer}_peer.json)
  add_test(NAME peer_${_peer}_start
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/${_peer}_peer.py start --state ${_state})
  set_tests_properties(peer_${_peer}_start PROPERTIES FIXTURES_SETUP "peer_${_peer};peer_services" TIMEOUT 60)
  add_test(NAME peer_${_peer}_stop
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/${_peer}_peer.py stop --state ${_state})
  set_tests_properties(peer_${_peer}_stop PROPERTIES FIXTURES_CLEANUP "peer_${_peer};peer_services" TIMEOUT 60)
endforeach()

# The FTP peer's own check: one session's end leaves the others answered.
add_test(NAME peer_ftp_check
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/ftp_peer_check.py
          --state ${CMAKE_BINARY_DIR}/tests/peers/ftp_peer.json)
set_tests_properties(peer_ftp_check PROPERTIES FIXTURES_REQUIRED peer_ftp TIMEOUT 60)
