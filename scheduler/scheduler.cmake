# The scheduler: its data module and the cycle (no widgets), and the window.
add_library(qyr_sched STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dataSrvMain.h
  ${CMAKE_CURRENT_LIST_DIR}/dataSrvMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uSrvCycle.h
  ${CMAKE_CURRENT_LIST_DIR}/uSrvCycle.cpp
)
target_link_libraries(qyr_sched PUBLIC qyr_sched_items qyr_db qyr_text Qt6::Core Qt6::Sql)
target_include_directories(qyr_sched PUBLIC ${PROJECT_SOURCE_DIR})

add_library(qyr_sched_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uSrvMain.h
  ${CMAKE_CURRENT_LIST_DIR}/uSrvMain.cpp
)
target_link_libraries(qyr_sched_window PUBLIC qyr_sched qyr_os_widgets Qt6::Widgets)
