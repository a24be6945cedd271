# The worker program and the library of its run.
add_library(qyr_worker STATIC
  ${PROJECT_SOURCE_DIR}/core/uQyrWorkerExec.h
  ${PROJECT_SOURCE_DIR}/core/uQyrWorkerExec.cpp
)
target_include_directories(qyr_worker PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qyr_worker PUBLIC qyr_systables qyr_db qyr_interp qyr_secretmask qyr_text Qt6::Core Qt6::Sql)

add_executable(QyrWorker ${CMAKE_CURRENT_LIST_DIR}/QyrWorker.cpp)
target_link_libraries(QyrWorker PRIVATE qyr_worker qyr_dbmodule qyr_frm qyr_var qyr_systables qyr_os)
set_target_properties(QyrWorker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/apps)
