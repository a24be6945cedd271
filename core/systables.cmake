# System tables, record upsert, the data and command caches, the "trans"
# module and the lookup list model they fill.
add_library(qyr_systables STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QyrSystemTables.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrSystemTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dmMainSystemTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udataHistSql.h
  ${CMAKE_CURRENT_LIST_DIR}/udataHistSql.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QyrUpsert.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrUpsert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDataCache.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrDataCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrTranslationModule.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrTranslationModule.cpp
  ${PROJECT_SOURCE_DIR}/pages/uQyrComboHelper.h
  ${PROJECT_SOURCE_DIR}/pages/uQyrComboHelper.cpp
)
target_include_directories(qyr_systables PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qyr_systables PUBLIC qyr_db qyr_interp qyr_var qyr_text Qt6::Core Qt6::Sql)
