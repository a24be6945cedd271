# The script module "db": SQL buffers, statements, queries, functions,
# upserts, table filling, transfer files and migration. Bulk loads into
# PostgreSQL use COPY through the client library when it is installed.
add_library(qyr_dbmodule STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDbModule.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDbModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDbTransfer.cpp
  ${PROJECT_SOURCE_DIR}/platform/QyrPgCopy.h
  ${PROJECT_SOURCE_DIR}/platform/QyrPgCopy.cpp
)
target_include_directories(qyr_dbmodule PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qyr_dbmodule PUBLIC qyr_systables qyr_db qyr_interp qyr_text Qt6::Core Qt6::Sql
  PRIVATE qyr_dynlib)
# The client library is opened on the first COPY (the QPSQL driver has
# loaded it by then); only its header is needed here.
find_package(PostgreSQL QUIET)
if(PostgreSQL_FOUND)
  qyr_library_soname(QYR_LIBPQ_SONAME libpq.so.5 ${PostgreSQL_LIBRARY} ${PostgreSQL_LIBRARIES})
  target_include_directories(qyr_dbmodule PRIVATE ${PostgreSQL_INCLUDE_DIRS})
  target_compile_definitions(qyr_dbmodule PRIVATE QYR_HAVE_LIBPQ QYR_LIBPQ_SONAME="${QYR_LIBPQ_SONAME}")
endif()
