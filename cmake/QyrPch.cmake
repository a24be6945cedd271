# One precompiled header for every library, module and program: most of a
# library file's compile time goes into parsing the Qt Core and standard
# headers, the same ones in every file. All these targets compile with the same
# flags (the tree's build type, -fPIC from Qt), so they share one header built
# by qyr_lib_pch; GCC refuses a header built with other flags (-Winvalid-pch
# says so). Qt Gui, Qt Widgets and Qt Sql stay out: few files use them, and the
# lower layers must not see them.
option(QYR_LIB_PCH "Precompile the headers that library files share" ON)

# qyr_library_pch(<folders...>): every library, module and program defined in
# those folders (and below) reuses the shared header.
function(qyr_library_pch)
  if(NOT QYR_LIB_PCH)
    return()
  endif()
  set(_src ${CMAKE_BINARY_DIR}/qyr_lib_pch.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// Carries the libraries' precompiled header.\n")
  add_library(qyr_lib_pch STATIC ${_src})
  # -fpch-preprocess lets ccache hash the header's contents instead of
  # refusing to cache a file that uses one.
  target_compile_options(qyr_lib_pch PRIVATE -fpch-preprocess)
  set_target_properties(qyr_lib_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(qyr_lib_pch PRIVATE Qt6::Core)
  target_precompile_headers(qyr_lib_pch PRIVATE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
    <QRegularExpression> <QSet> <QString> <QStringList> <QVariant>
    <algorithm> <array> <cmath> <cstdint> <functional> <limits> <map>
    <memory> <mutex> <utility> <vector>)

  set(_dirs ${ARGN})
  set(_targets "")
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_filename_component(_dir ${_dir} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    get_property(_sub DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    get_property(_t DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND _targets ${_t})
  endwhile()
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_precompile_headers(${_t} REUSE_FROM qyr_lib_pch)
      target_compile_options(${_t} PRIVATE -fpch-preprocess)
    endif()
  endforeach()
endfunction()
