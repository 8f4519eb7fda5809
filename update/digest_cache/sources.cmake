# The digest cache: a start reads no listed file that is unchanged since the
# launcher took its MD5. The digest file's text needs no Windows header: it is
# built into korvan_core, everywhere, and tested natively.
set(DIGEST_CACHE_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/digest_file.cpp)
set(DIGEST_CACHE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/digest_cache.cpp)
