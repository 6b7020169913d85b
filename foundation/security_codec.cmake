# The security codec stands on the crypto layer (OpenSSL libcrypto).
target_link_libraries(foundation PUBLIC platform_crypto)
