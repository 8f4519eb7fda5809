# The launcher's build options. Each one is a library of parts that a launcher
# links, and a definition for app/build_options.cpp, the one source that chooses
# the parts of the update run. Without options the launcher is the plain one.
# The parts are compiled once per tree; a launcher with options is a link of
# them (cmake/launcher.cmake), so one tree can hold several launchers.
set(KORVAN_RELEASE_KEY "" CACHE FILEPATH "PEM public key built into launcher.exe to check signed releases (empty: unsigned)")
set(KORVAN_MIN_RELEASE 0 CACHE STRING "Lowest signed release number the launcher installs (with KORVAN_RELEASE_KEY)")
option(KORVAN_DIGEST_CACHE "Keep listed files' MD5s in the working folder while size, last-write time, volume and file index stay" OFF)
option(KORVAN_RESUME "Archive downloads go on where they stopped, in the same run or the next" OFF)
option(KORVAN_SELF_UPDATE "The launcher replaces its own program when the list names it, then starts the new one" OFF)
option(KORVAN_PATCHES "A file that has a patch from the player's version downloads the patch instead of its archive" OFF)
option(KORVAN_PRELOAD "Once the game runs, the release named in the preload text is staged, to be moved into place when it goes live" OFF)
set(KORVAN_PRELOAD_RATE 524288 CACHE STRING "With KORVAN_PRELOAD: the most bytes a second a preload downloads (0: no cap)")
if(NOT KORVAN_PRELOAD_RATE MATCHES "^(0|[1-9][0-9]*)$" OR KORVAN_PRELOAD_RATE GREATER 4294967295)
  message(FATAL_ERROR "KORVAN_PRELOAD_RATE: '${KORVAN_PRELOAD_RATE}' is not a number of bytes a second from 0 to 4294967295")
endif()
set(KORVAN_CONNECTIONS 1 CACHE STRING "Files downloaded at once, each installed when it arrives (1: one after another)")

set(KORVAN_PART_LIBRARIES)      # every option's parts: the Wine tests link them all

# Declares library, the parts of one option made of the sources given. They
# are compiled only where a launcher or a test links them.
function(korvan_option_part library)
  add_library(${library} STATIC EXCLUDE_FROM_ALL ${ARGN})
  target_link_libraries(${library} PUBLIC korvan_win)
  target_compile_options(${library} PRIVATE -g)
  set(KORVAN_PART_LIBRARIES ${KORVAN_PART_LIBRARIES} ${library} PARENT_SCOPE)
endfunction()

# The sources of each option are listed in its folder (update/<option>/sources.cmake).
korvan_option_part(korvan_signed ${SIGNED_SOURCES})
target_link_libraries(korvan_signed PUBLIC crypt32 advapi32)
korvan_option_part(korvan_digest_cache ${DIGEST_CACHE_SOURCES})
korvan_option_part(korvan_resume ${RESUME_SOURCES})
korvan_option_part(korvan_self_update ${SELF_UPDATE_SOURCES})
korvan_option_part(korvan_connections ${CONNECTIONS_SOURCES})
# libzstd's decoder is built once per tree, and only where something links it.
include(${CMAKE_SOURCE_DIR}/cmake/zstd.cmake)
korvan_option_part(korvan_patches ${PATCHES_SOURCES})
target_link_libraries(korvan_patches PUBLIC zstd_decoder)
add_dependencies(korvan_patches zstd_decoder_build)   # its message comes first when the source is missing
korvan_option_part(korvan_preload ${PRELOAD_SOURCES})

# The options a maker turned on, for the tree's launcher.exe.
set(KORVAN_OPTIONS)
foreach(option IN ITEMS DIGEST_CACHE RESUME SELF_UPDATE PATCHES PRELOAD)
  if(KORVAN_${option})
    list(APPEND KORVAN_OPTIONS ${option})
  endif()
endforeach()
