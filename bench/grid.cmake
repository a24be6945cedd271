# The grid model against a plain vector of string lists and Qt's item model
# with a sort/filter proxy.
add_executable(bench_grid_model ${CMAKE_CURRENT_LIST_DIR}/bench_grid_model.cpp)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_grid_model PRIVATE qyr_pages Qt6::Gui)
