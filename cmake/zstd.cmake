# libzstd's decoder for the launcher's patches, built from zstd's Debian
# source (scripts/install-deps.sh unpacks it into build/zstd-src) with this
# tree's C compiler, once per tree: static, decoder only, no legacy formats,
# single-threaded (ZSTD_MULTITHREAD would import condition variables, which
# Windows XP lacks).
set(KORVAN_ZSTD_SOURCE ${CMAKE_SOURCE_DIR}/build/zstd-src CACHE PATH "zstd's unpacked source (scripts/install-deps.sh)")
set(zstd_out ${CMAKE_BINARY_DIR}/zstd)
if(NOT EXISTS ${KORVAN_ZSTD_SOURCE}/lib/zstd.h)
  # Only a launcher with patches needs it: the others configure and build without.
  add_custom_command(OUTPUT ${zstd_out}/libzstd.a
    COMMAND ${CMAKE_COMMAND} -E echo "KORVAN_ZSTD_SOURCE: no zstd source at ${KORVAN_ZSTD_SOURCE}; run scripts/install-deps.sh"
    COMMAND ${CMAKE_COMMAND} -E false)
else()
  add_custom_command(OUTPUT ${zstd_out}/libzstd.a
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zstd_out}/lib
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KORVAN_ZSTD_SOURCE}/lib ${zstd_out}/lib
    COMMAND make -s -C ${zstd_out}/lib libzstd.a CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR}
            ZSTD_LIB_COMPRESSION=0 ZSTD_LIB_DICTBUILDER=0 ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_ASM=1 >/dev/null
    COMMAND ${CMAKE_COMMAND} -E copy ${zstd_out}/lib/libzstd.a ${zstd_out}/libzstd.a
    DEPENDS ${KORVAN_ZSTD_SOURCE}/lib/zstd.h
    COMMENT "Building libzstd's decoder from ${KORVAN_ZSTD_SOURCE}")
endif()
add_custom_target(zstd_decoder_build DEPENDS ${zstd_out}/libzstd.a)
add_library(zstd_decoder STATIC IMPORTED)
set_target_properties(zstd_decoder PROPERTIES IMPORTED_LOCATION ${zstd_out}/libzstd.a)
if(EXISTS ${KORVAN_ZSTD_SOURCE}/lib/zstd.h)
  set_target_properties(zstd_decoder PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KORVAN_ZSTD_SOURCE}/lib)
endif()
add_dependencies(zstd_decoder zstd_decoder_build)
