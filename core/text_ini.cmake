# Encodings and the in-memory ini store, part of the text foundation.
target_sources(qyr_text PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QyrError.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrEncoding.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrEncoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uStringIniFile.h
  ${CMAKE_CURRENT_LIST_DIR}/uStringIniFile.cpp
)
