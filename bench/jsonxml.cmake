# The JSON and XML document models on generated 50 MB documents, next to
# python3's json and xml.etree and RapidJSON's DOM (bench/jsonxml_bench.sh);
# run with: cmake --build BUILD --target bench_jsonxml_run
add_executable(bench_jsonxml ${CMAKE_CURRENT_LIST_DIR}/bench_jsonxml.cpp)
target_link_libraries(bench_jsonxml PRIVATE qyr_mod_json qyr_mod_xml Qt6::Core)
find_path(QYR_RAPIDJSON_INCLUDE rapidjson/document.h)
if(QYR_RAPIDJSON_INCLUDE)
  add_executable(bench_rapidjson ${CMAKE_CURRENT_LIST_DIR}/bench_rapidjson.cpp)
  target_include_directories(bench_rapidjson PRIVATE ${QYR_RAPIDJSON_INCLUDE})
  add_custom_target(bench_jsonxml_run
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/jsonxml_bench.sh $<TARGET_FILE:bench_jsonxml> $<TARGET_FILE:bench_rapidjson>
    DEPENDS bench_jsonxml bench_rapidjson
    USES_TERMINAL)
endif()
