# The data module (settings, start-up, named connections), stored passwords and
# the schema scripts, added to the database layer's library.
if(TARGET qyr_db)
  target_sources(qyr_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/uQyrCrypt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dmMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QyrSchema.cpp
  )
  # TdataMain is the interpreter's database (core/QyrInterpreterServices.h).
  target_link_libraries(qyr_db PUBLIC qyr_interp)
  qt_add_resources(qyr_db "qyr_schema"
    PREFIX "/qyr"
    BASE ${PROJECT_SOURCE_DIR}
    FILES
      ${PROJECT_SOURCE_DIR}/db/sqlite/schema.sql
      ${PROJECT_SOURCE_DIR}/db/postgresql/schema.sql
  )
endif()
