# Shared libraries opened on first use rather than linked, so that programs
# start without loading what most runs never call.
add_library(qyr_dynlib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QyrDynLib.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrDynLib.cpp
)
target_include_directories(qyr_dynlib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qyr_dynlib PUBLIC Qt6::Core ${CMAKE_DL_LIBS})

# qyr_library_soname(<var> <fallback> <library files...>): the SONAME of the
# first existing library file, read with readelf or objdump; <fallback> when
# none can be read.
function(qyr_library_soname out fallback)
  set(_soname "")
  foreach(_lib IN LISTS ARGN)
    if(_soname OR NOT _lib OR NOT EXISTS "${_lib}" OR IS_DIRECTORY "${_lib}")
      continue()
    endif()
    get_filename_component(_real "${_lib}" REALPATH)
    if(CMAKE_READELF)
      execute_process(COMMAND "${CMAKE_READELF}" -d "${_real}"
        OUTPUT_VARIABLE _dump ERROR_QUIET RESULT_VARIABLE _rc)
      if(_rc EQUAL 0 AND _dump MATCHES "Library soname: \\[([^]\n]+)\\]")
        set(_soname "${CMAKE_MATCH_1}")
      endif()
    endif()
    if(NOT _soname AND CMAKE_OBJDUMP)
      execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${_real}"
        OUTPUT_VARIABLE _dump ERROR_QUIET RESULT_VARIABLE _rc)
      if(_rc EQUAL 0 AND _dump MATCHES "SONAME[ \t]+([^ \t\n]+)")
        set(_soname "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(NOT _soname)
    set(_soname "${fallback}")
  endif()
  set(${out} "${_soname}" PARENT_SCOPE)
endfunction()
