# Signed releases: statements checked with the Windows CryptoAPI.
set(SIGNED_SOURCES background_judge.cpp crypt_api.cpp program_key.cpp release_statement.cpp signed_release.cpp)
list(TRANSFORM SIGNED_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
