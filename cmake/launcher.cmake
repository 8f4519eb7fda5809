# Launchers: the same compiled code linked with the parts of the options each
# one has. Only app/build_options.cpp, which picks the parts, and the resource
# of the release key are compiled once per launcher.

# Compiled once for every launcher of the tree: the entry point and the resources.
add_library(korvan_launcher_main OBJECT ${CMAKE_SOURCE_DIR}/app/win_main.cpp ${LAUNCHER_RC})
target_link_libraries(korvan_launcher_main PUBLIC korvan_win)
target_compile_options(korvan_launcher_main PRIVATE -g)

# Stops the configure unless number is a release number; what names the
# setting, key_what the key's.
function(korvan_check_min_release what key_what number key)
  if(NOT number MATCHES "^(0|[1-9][0-9]*)$" OR number GREATER 4294967295)
    message(FATAL_ERROR "${what}: '${number}' is not a release number from 0 to 4294967295")
  endif()
  if(NOT number EQUAL 0 AND NOT key)
    message(FATAL_ERROR "${what} needs ${key_what}: only signed releases carry a number")
  endif()
endfunction()

# Writes folder/release_key.rc, the resource script of the RCDATA resource
# RELEASEKEY: the PEM public key at key (its line ends LF), which the launcher
# checks releases with and any tool can read from launcher.exe; what names the
# setting.
function(korvan_key_resource what key folder)
  get_filename_component(key_path "${key}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  if(NOT EXISTS "${key_path}" OR IS_DIRECTORY "${key_path}")
    message(FATAL_ERROR "${what}: no key file at ${key_path}")
  endif()
  file(READ "${key_path}" key_pem)
  if(NOT key_pem MATCHES "^-----BEGIN PUBLIC KEY-----\r?\n[A-Za-z0-9+/=\r\n]+-----END PUBLIC KEY-----\r?\n?$")
    message(FATAL_ERROR "${what}: ${key_path} is not a PEM public key (-----BEGIN PUBLIC KEY-----)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${key_path}")
  string(REPLACE "\r" "" key_pem "${key_pem}")
  korvan_write_if_changed(${folder}/release-key.pub.pem "${key_pem}")
  korvan_write_if_changed(${folder}/release_key.rc "// Generated from ${key}: the key that signs releases.\n"
                          "LANGUAGE 0, 0\nRELEASEKEY RCDATA \"${folder}/release-key.pub.pem\"\n")
  set_source_files_properties(${folder}/release_key.rc PROPERTIES OBJECT_DEPENDS ${folder}/release-key.pub.pem)
endfunction()

# Writes the texts given to path unless it holds them already, so that what
# depends on it is built again only when it changed.
function(korvan_write_if_changed path)
  string(CONCAT text ${ARGN})
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

# Adds the launcher target: target.exe, a GUI program shipped stripped (and
# signed when signing is set up), trusting KEY (a PEM public key; none: the
# plain release check) from release MIN_RELEASE on, downloading CONNECTIONS
# files at once (default 1: one after another), with the parts of OPTIONS
# (DIGEST_CACHE, RESUME, SELF_UPDATE, PATCHES, PRELOAD at KORVAN_PRELOAD_RATE).
function(korvan_launcher target)
  cmake_parse_arguments(launcher "" "KEY;MIN_RELEASE;CONNECTIONS" "OPTIONS" ${ARGN})
  if(NOT launcher_MIN_RELEASE)
    set(launcher_MIN_RELEASE 0)
  endif()
  if(NOT launcher_CONNECTIONS)
    set(launcher_CONNECTIONS 1)
  endif()
  # The tree's own launcher is configured by the cache settings, named in its messages.
  set(min_what "${target} MIN_RELEASE")
  set(key_what "${target} KEY")
  if(target STREQUAL "launcher")
    set(min_what KORVAN_MIN_RELEASE)
    set(key_what KORVAN_RELEASE_KEY)
  endif()
  korvan_check_min_release("${min_what}" "${key_what}" "${launcher_MIN_RELEASE}" "${launcher_KEY}")
  set(connections_what "${target} CONNECTIONS")
  if(target STREQUAL "launcher")
    set(connections_what KORVAN_CONNECTIONS)
  endif()
  if(NOT launcher_CONNECTIONS MATCHES "^[1-9][0-9]?$" OR launcher_CONNECTIONS GREATER 64)
    message(FATAL_ERROR "${connections_what}: '${launcher_CONNECTIONS}' is not a number of connections from 1 to 64")
  endif()

  add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/app/build_options.cpp)
  target_link_libraries(${target} PRIVATE korvan_launcher_main korvan_win)
  target_link_options(${target} PRIVATE -mwindows)
  if(launcher_KEY)
    set(folder ${CMAKE_BINARY_DIR}/generated/${target})
    korvan_key_resource("${key_what}" "${launcher_KEY}" ${folder})
    target_sources(${target} PRIVATE ${folder}/release_key.rc)
    target_link_libraries(${target} PRIVATE korvan_signed)
    target_compile_definitions(${target} PRIVATE KORVAN_SIGNED_RELEASES=1 KORVAN_MIN_RELEASE=${launcher_MIN_RELEASE}u)
  endif()
  # One connection is the plain launcher's way: no part of the option is linked.
  if(launcher_CONNECTIONS GREATER 1)
    target_link_libraries(${target} PRIVATE korvan_connections)
    target_compile_definitions(${target} PRIVATE KORVAN_CONNECTIONS=${launcher_CONNECTIONS})
  endif()
  foreach(option IN LISTS launcher_OPTIONS)
    string(TOLOWER ${option} library)
    if(NOT TARGET korvan_${library})
      message(FATAL_ERROR "${target}: no build option ${option}")
    endif()
    target_link_libraries(${target} PRIVATE korvan_${library})
    target_compile_definitions(${target} PRIVATE KORVAN_${option}=1)
  endforeach()
  if(PRELOAD IN_LIST launcher_OPTIONS)
    target_compile_definitions(${target} PRIVATE KORVAN_PRELOAD_RATE=${KORVAN_PRELOAD_RATE}u)
  endif()
  message(STATUS "${target}: key '${launcher_KEY}', lowest release ${launcher_MIN_RELEASE}, connections ${launcher_CONNECTIONS}, options '${launcher_OPTIONS}'")
  korvan_ship(${target} SIGN)
endfunction()
