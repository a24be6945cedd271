# The scheduler's jobs: time definitions and next run. No widgets and no
# database here, so the cycle and the tests use it alike.
add_library(qyr_sched_items STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uSrvCmdItem.h
  ${CMAKE_CURRENT_LIST_DIR}/uSrvCmdItem.cpp
)
target_link_libraries(qyr_sched_items PUBLIC qyr_text Qt6::Core)
target_include_directories(qyr_sched_items PUBLIC ${PROJECT_SOURCE_DIR})
