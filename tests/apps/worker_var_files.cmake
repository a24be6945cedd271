# The variables module's file, CSV, clipboard, ini and ZIP keywords in real
# worker runs on SQLite.
if(TARGET QyrWorker)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QYR_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  qyr_add_test(test_worker_var_files
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_var_files.cpp
    LIBS qyr_db Qt6::Sql PkgConfig::QYR_LIBZIP)
  target_compile_definitions(test_worker_var_files PRIVATE QYR_WORKER_EXE="$<TARGET_FILE:QyrWorker>")
  add_dependencies(test_worker_var_files QyrWorker)
endif()
