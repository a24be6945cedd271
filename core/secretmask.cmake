# Masking of passwords and tokens in logged command, code and debug lines.
add_library(qyr_secretmask STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QyrSecretMask.h
  ${CMAKE_CURRENT_LIST_DIR}/QyrSecretMask.cpp
)
target_link_libraries(qyr_secretmask PUBLIC qyr_text Qt6::Core)
target_include_directories(qyr_secretmask PUBLIC ${PROJECT_SOURCE_DIR})
