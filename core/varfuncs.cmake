# Text, number, date and truth functions of the variables module, with its
# checks and similarity measures; testable without an interpreter.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_library(qyr_varfuncs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarFunctions.h
  ${CMAKE_CURRENT_LIST_DIR}/uQyrVarFunctions.cpp
)
target_include_directories(qyr_varfuncs PUBLIC ${PROJECT_SOURCE_DIR})
# SHA-512/224 and SHA-512/256 are missing from Qt's digests; libcrypto is
# opened on the first digest, only its headers are needed here.
target_link_libraries(qyr_varfuncs PUBLIC qyr_text Qt6::Core PRIVATE qyr_dynlib)
qyr_library_soname(QYR_LIBCRYPTO_SONAME libcrypto.so.3 ${OPENSSL_CRYPTO_LIBRARY} ${OPENSSL_CRYPTO_LIBRARIES})
target_include_directories(qyr_varfuncs PRIVATE ${OPENSSL_INCLUDE_DIR})
target_compile_definitions(qyr_varfuncs PRIVATE QYR_LIBCRYPTO_SONAME="${QYR_LIBCRYPTO_SONAME}")
