zarno_add_fuzzer(crypto_blobs
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/fuzz_crypto_blobs.cpp"
  LIBS foundation)
target_compile_definitions(fuzz_crypto_blobs PRIVATE
  CRYPTO_FIXTURES="${CMAKE_SOURCE_DIR}/platform/crypto/tests/data")
