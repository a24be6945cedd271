# The scheduler program. It starts QyrWorker from its own folder, so both
# programs are built into the same one.
add_executable(QyrScheduler ${CMAKE_CURRENT_LIST_DIR}/QyrScheduler.cpp)
target_link_libraries(QyrScheduler PRIVATE qyr_sched_window)
set_target_properties(QyrScheduler PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/apps)
