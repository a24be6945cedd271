# The QYL interpreter core: line loop, parameters, functions, root, levels,
# module base class and module registry. Qt Core only: the database and the
# interactive host reach it through core/QyrInterpreterServices.h.
add_library(qyr_interp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QyrInterpreterServices.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrInterpreterServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreter.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreterText.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreterParams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreterModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreterModuleList.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrInterpreterModuleList.cpp
)
target_link_libraries(qyr_interp PUBLIC qyr_text Qt6::Core)
target_include_directories(qyr_interp PUBLIC ${PROJECT_SOURCE_DIR})
