# Text foundation: enumerations, text and value helpers, formats, string list.
# The ini store and encodings join this target from text_ini.cmake.
add_library(qyr_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrTypes.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QyrText.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QyrFormat.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QyrStringList.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrStringList.cpp
)
target_link_libraries(qyr_text PUBLIC Qt6::Core)
target_include_directories(qyr_text PUBLIC ${PROJECT_SOURCE_DIR})
