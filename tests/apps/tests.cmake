# The real QyrWorker process: runs, and the "db" module's scripts, every case
# on SQLite and PostgreSQL (skipped without QYR_TEST_PG).
foreach(_test worker_e2e dbmodule_e2e)
  qyr_add_test(test_${_test} DB_BACKENDS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${_test}.cpp
    LIBS qyr_data qyr_base Qt6::Core Qt6::Sql)
  target_compile_definitions(test_${_test} PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
  add_dependencies(test_${_test} QyrWorker)
endforeach()

# The variables module's file, CSV, clipboard, ini and ZIP keywords on SQLite.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QYR_LIBZIP REQUIRED IMPORTED_TARGET libzip)
qyr_add_test(test_worker_var_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_var_files.cpp
  LIBS qyr_data Qt6::Sql PkgConfig::QYR_LIBZIP)
target_compile_definitions(test_worker_var_files PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
add_dependencies(test_worker_var_files QyrWorker)

# The spreadsheet module in real worker runs, checked with openpyxl.
qyr_add_test(test_worker_xls
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_xls.cpp
  LIBS qyr_data qyr_base Qt6::Core Qt6::Sql)
target_compile_definitions(test_worker_xls PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
add_dependencies(test_worker_xls QyrWorker)
# The fixed customer reports in worker runs on SQLite, checked with openpyxl.
qyr_add_test(test_worker_xls_reports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_xls_reports.cpp
  LIBS qyr_data qyr_base Qt6::Core Qt6::Sql)
target_compile_definitions(test_worker_xls_reports PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
add_dependencies(test_worker_xls_reports QyrWorker)
# The "json" and "xml" modules' scripts in real worker runs on SQLite.
qyr_add_test(test_worker_jsonxml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_jsonxml.cpp
  LIBS qyr_data Qt6::Sql)
target_compile_definitions(test_worker_jsonxml PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
add_dependencies(test_worker_jsonxml QyrWorker)

# The network module in worker runs against the loopback HTTP peer.
qyr_add_test(test_worker_web
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_web.cpp
  LIBS qyr_data Qt6::Sql
  PROPERTIES FIXTURES_REQUIRED peer_http)
target_compile_definitions(test_worker_web PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>"
  QYR_HTTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/http_peer.json")
add_dependencies(test_worker_web QyrWorker)

# The worker and the scheduler through a PostgreSQL outage, on a server the
# test starts, halts and resumes itself (scripts/pg-server), never the shared
# one.
qyr_add_test(test_outage_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_outage_pg.cpp
  LIBS qyr_data qyr_base Qt6::Core Qt6::Sql
  LABELS pg)
target_compile_definitions(test_outage_pg PRIVATE QYR_WORKER_PG=1
  QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>" QYR_SCHEDULER_BIN="$<TARGET_FILE:QyrScheduler>"
  QYR_PG_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/pg-server")
add_dependencies(test_outage_pg QyrWorker QyrScheduler)

# Three real schedulers on one PostgreSQL database (QYR_TEST_PG).
qyr_add_test(test_multisched_pg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_multisched_pg.cpp
  LIBS qyr_data qyr_base Qt6::Core Qt6::Sql
  LABELS pg)
target_compile_definitions(test_multisched_pg PRIVATE QYR_WORKER_PG=1 QYR_SCHEDULER_BIN="$<TARGET_FILE:QyrScheduler>")
add_dependencies(test_multisched_pg QyrWorker QyrScheduler)

# Mail in worker runs against the loopback SMTP peer.
qyr_add_test(test_worker_mail
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_mail.cpp
  LIBS qyr_data Qt6::Sql
  PROPERTIES FIXTURES_REQUIRED peer_smtp)
target_compile_definitions(test_worker_mail PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>"
  QYR_SMTP_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/smtp_peer.json")
add_dependencies(test_worker_mail QyrWorker)

# FTP, FTPS and SFTP in worker runs against the loopback FTP and SSH peers.
foreach(_peer ftp ssh)
  if(_peer STREQUAL "ftp")
    set(_test test_worker_ftp)
  else()
    set(_test test_worker_sftp)
  endif()
  string(TOUPPER ${_peer} _PEER)
  qyr_add_test(${_test}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}.cpp
    LIBS qyr_data Qt6::Sql
    PROPERTIES FIXTURES_REQUIRED peer_${_peer})
  target_compile_definitions(${_test} PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>"
    QYR_${_PEER}_PEER_STATE="${CMAKE_BINARY_DIR}/tests/peers/${_peer}_peer.json")
  add_dependencies(${_test} QyrWorker)
endforeach()

# The real QyrClient in automation mode, offscreen: login by file, the menu's
# rights, tabs, the dump and exit codes, on SQLite, PostgreSQL and MariaDB.
qyr_add_test(test_client_e2e DB_BACKENDS LABELS client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_e2e.cpp
  LIBS qyr_pages qyr_data qyr_base Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_definitions(test_client_e2e PRIVATE QYR_CLIENT_EXE="$<TARGET_FILE:QyrClient>"
  QYR_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}" QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")
add_dependencies(test_client_e2e QyrClient)

# Forms by script through the real QyrClient: layouts, console, controls,
# progress, dialogs, the page skeleton and bad lines, read from the dump.
qyr_add_test(test_client_forms_e2e DB_BACKENDS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_forms_e2e.cpp
  LIBS qyr_pages qyr_data qyr_base Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_definitions(test_client_forms_e2e PRIVATE QYR_CLIENT_EXE="$<TARGET_FILE:QyrClient>"
  QYR_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}" QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")
add_dependencies(test_client_forms_e2e QyrClient)

# Row commands and loops by script through the real QyrClient, read from the
# dump's grid file.
qyr_add_test(test_client_rows_e2e DB_BACKENDS LABELS client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_rows_e2e.cpp
  LIBS qyr_pages qyr_data qyr_base Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_definitions(test_client_rows_e2e PRIVATE QYR_CLIENT_EXE="$<TARGET_FILE:QyrClient>"
  QYR_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}" QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")
add_dependencies(test_client_rows_e2e QyrClient)

# A cross grid by script through the real QyrClient, read from the dump.
qyr_add_test(test_client_crossgrid_e2e DB_BACKENDS LABELS client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_crossgrid_e2e.cpp
  LIBS qyr_pages qyr_data qyr_base Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_definitions(test_client_crossgrid_e2e PRIVATE QYR_CLIENT_EXE="$<TARGET_FILE:QyrClient>"
  QYR_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}" QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")
add_dependencies(test_client_crossgrid_e2e QyrClient)

# A node grid by script through the real QyrClient, read from the dump's
# grid file.
qyr_add_test(test_client_nodegrids_e2e DB_BACKENDS LABELS client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_nodegrids_e2e.cpp
  LIBS qyr_pages qyr_data qyr_base Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_definitions(test_client_nodegrids_e2e PRIVATE QYR_CLIENT_EXE="$<TARGET_FILE:QyrClient>"
  QYR_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}" QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")
add_dependencies(test_client_nodegrids_e2e QyrClient)

# A tree filled by script through the real QyrClient, read from the dump.
qyr_add_test(test_client_tree_e2e DB_BACKENDS LABELS client
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_tree_e2e.cpp
  LIBS qyr_pages qyr_data qyr_base Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_definitions(test_client_tree_e2e PRIVATE QYR_CLIENT_EXE="$<TARGET_FILE:QyrClient>"
  QYR_ICON_FONT_DIR="${QYR_ICON_FONT_DIR}" QYR_STYLE_DIR="${PROJECT_SOURCE_DIR}/styles")
add_dependencies(test_client_tree_e2e QyrClient)
