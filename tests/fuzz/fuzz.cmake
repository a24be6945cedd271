# libFuzzer harnesses for the code that reads outside text (ini bytes and
# encodings, number and date parsing and pictures, function replacement and
# conditions, delimited text, JSON and XML documents, the raw XML search).
# Off unless QYR_FUZZ is ON and the compiler is clang, so normal builds and CI
# never see them.
#
# Build in a tree of its own:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQYR_FUZZ=ON \
#     -DQYR_SANITIZE=OFF -DQYR_BUILD_BENCH=OFF \
#     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
#   cmake --build build-fuzz --target qyr_fuzz
# Run each from an empty scratch folder, with the corpus outside the repo:
#   mkdir -p /tmp/fz/ini /tmp/fz/run && cd /tmp/fz/run
#   UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
#     .../build-fuzz/tests/fuzz_ini /tmp/fz/ini -max_len=4096 -rss_limit_mb=2048 -timeout=10 -max_total_time=600
# fuzz_interp takes -dict=tests/fuzz/interp.dict (function names and
# operators). It registers only side-effect-free functions.
option(QYR_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)
if(QYR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "QYR_FUZZ needs clang; the fuzz harnesses are not built")
  else()
    add_custom_target(qyr_fuzz)
    function(qyr_add_fuzzer name)
      cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
      add_executable(${name} ${F_SOURCES})
      target_link_libraries(${name} PRIVATE ${F_LIBS})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      add_dependencies(qyr_fuzz ${name})
    endfunction()
    qyr_add_fuzzer(fuzz_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_clock.cpp LIBS qyr_base)
    qyr_add_fuzzer(fuzz_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_format.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_clock.cpp LIBS qyr_base)
    qyr_add_fuzzer(fuzz_interp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_interp.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_clock.cpp LIBS qyr_interp qyr_mod_var)
    qyr_add_fuzzer(fuzz_csv SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_csv.cpp LIBS qyr_base)
    qyr_add_fuzzer(fuzz_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_json.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_clock.cpp LIBS qyr_mod_json)
    qyr_add_fuzzer(fuzz_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xml.cpp LIBS qyr_mod_xml)
    qyr_add_fuzzer(fuzz_xml_raw SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xml_raw.cpp LIBS qyr_mod_xml)
  endif()
endif()
