# Windows builds (i686 product, x86_64 for tests under Wine): ANSI API, Winsock 1.1,
# everything linked statically so that no MinGW runtime DLL is needed.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
add_link_options(-static -static-libgcc -static-libstdc++)

string(REGEX MATCH "^[^:]*" KORVAN_SERVER_HOST "${KORVAN_SERVER}")
configure_file(${CMAKE_SOURCE_DIR}/app/server_config.h.in ${CMAKE_BINARY_DIR}/generated/server_config.h @ONLY)

# The launcher's Windows code that every build has; the parts that build
# options add are libraries of their own (cmake/options.cmake).
set(WIN_SOURCES
  common/ansi_lead_byte.cpp common/launcher_texts.cpp common/path_folder.cpp
  app/launcher_window.cpp app/static_objects.cpp app/working_directory.cpp
  log/log_channel.cpp log/log_lock.cpp log/log_printf.cpp log/log_socket.cpp
  http/body_target.cpp http/download.cpp http/download_control.cpp http/file_download.cpp http/http_connection.cpp http/http_request.cpp
  http/progress_callback.cpp http/use_wsock32.cpp
  update/base_url.cpp update/file_error.cpp update/file_md5.cpp update/gunzip_file.cpp update/install_verified.cpp app/launch_game.cpp
  update/plain_release.cpp update/run_update.cpp update/temp_file.cpp update/update_file.cpp
  update/launcher_restart.cpp update/other_entry_files.cpp update/own_files.cpp update/update_parts.cpp update/wait_while_running.cpp update/whole_download.cpp
)
list(TRANSFORM WIN_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(korvan_win STATIC ${WIN_SOURCES})
target_include_directories(korvan_win PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(korvan_win PUBLIC korvan_core z wsock32 comctl32 shell32 ole32 uuid advapi32 user32 gdi32 kernel32)

include(${CMAKE_SOURCE_DIR}/cmake/options.cmake)
include(${CMAKE_SOURCE_DIR}/app/resources.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/launcher.cmake)

# The program's own code carries line information into launcher.exe.debug.
target_compile_options(korvan_core PRIVATE -g)
target_compile_options(korvan_win PRIVATE -g)

# Parsing windows.h and the standard library is most of each file's time.
if(KORVAN_PCH)
  target_precompile_headers(korvan_win PRIVATE <windows.h> <stdint.h> <string> <vector> <memory> <atomic>)
  foreach(target IN LISTS KORVAN_PART_LIBRARIES ITEMS korvan_launcher_main)
    target_precompile_headers(${target} REUSE_FROM korvan_win)
  endforeach()
endif()

# The maker's launcher, with the options of this tree's settings.
korvan_launcher(launcher KEY "${KORVAN_RELEASE_KEY}" MIN_RELEASE ${KORVAN_MIN_RELEASE} CONNECTIONS ${KORVAN_CONNECTIONS}
                OPTIONS ${KORVAN_OPTIONS})

# The launchers the tests run beside the plain one, with the test keys of
# KORVAN_TEST_KEYS (release-key.pub.pem, other-key.pub.pem, third-key.pub.pem;
# scripts/common.sh makes them): the test key alone; every option with a floor
# of 2 and 8 connections, the recommended build, that the end-to-end suite
# checks; the same trusting the other key, as a key rotation ships; the third
# key alone, a launcher that no release should list; and the plain launcher with
# 4 connections.
set(KORVAN_TEST_KEYS "" CACHE PATH
    "Folder of the test release keys: builds launcher-signed, launcher-full, launcher-full-other, launcher-third and launcher-connections")
if(KORVAN_TEST_KEYS)
  set(every_option DIGEST_CACHE RESUME SELF_UPDATE PATCHES PRELOAD)
  korvan_launcher(launcher-signed KEY ${KORVAN_TEST_KEYS}/release-key.pub.pem)
  korvan_launcher(launcher-full KEY ${KORVAN_TEST_KEYS}/release-key.pub.pem MIN_RELEASE 2 CONNECTIONS 8
                  OPTIONS ${every_option})
  korvan_launcher(launcher-full-other KEY ${KORVAN_TEST_KEYS}/other-key.pub.pem MIN_RELEASE 2 CONNECTIONS 8
                  OPTIONS ${every_option})
  korvan_launcher(launcher-third KEY ${KORVAN_TEST_KEYS}/third-key.pub.pem)
  korvan_launcher(launcher-connections CONNECTIONS 4)
endif()
