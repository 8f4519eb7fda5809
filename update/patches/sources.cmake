# Patches: zstd patches from the player's version of a file, decoded with
# libzstd's decoder (cmake/zstd.cmake) against the old file, mapped.
set(PATCHES_SOURCES zstd_patch.cpp zstd_patches.cpp)
list(TRANSFORM PATCHES_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
