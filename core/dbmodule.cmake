# The script module "db": SQL buffers, statements, queries, functions,
# upserts, table filling, transfer files and migration.
add_library(qyr_dbmodule STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDbModule.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDbModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDbTransfer.cpp
)
target_include_directories(qyr_dbmodule PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qyr_dbmodule PUBLIC qyr_systables qyr_db qyr_interp qyr_text Qt6::Core Qt6::Sql)
