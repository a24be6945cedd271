# Database layer: our Qt Sql platform layer, connections and named queries.
# The data module adds its sources to this target from core/db_main.cmake.
find_package(SQLite3 REQUIRED)
add_library(qyr_db STATIC
  ${PROJECT_SOURCE_DIR}/platform/QyrSqlDriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QyrDbCon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QyrParams.cpp
)
target_include_directories(qyr_db PUBLIC ${PROJECT_SOURCE_DIR})
# SQLite's declared column types (for date-time columns) come from the same
# system library that Qt's SQLite driver uses.
target_link_libraries(qyr_db PUBLIC qyr_text Qt6::Core Qt6::Sql PRIVATE SQLite::SQLite3)
