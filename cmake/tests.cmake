# Tests: tests/core (platform-free, every build), tests/publish (the publisher, native), tests/win (Windows builds, run under Wine),
# tests/programs (helper programs for the Windows tests), tests/bench (native benchmarks).
if(CMAKE_CXX_COMPILER MATCHES "-win32$")
  message(FATAL_ERROR "GoogleTest needs the posix thread model (std::mutex): configure ${CMAKE_CXX_COMPILER} with -DKORVAN_TESTS=OFF")
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test code compiles without optimisation, whatever the tree's build type, and
# shares one precompiled header of GoogleTest and the standard library: parsing
# those is most of its build time. The code under test keeps the tree's flags.
file(WRITE ${CMAKE_BINARY_DIR}/generated/test_pch.cpp "// The precompiled header's own translation unit.\n")
add_library(korvan_test_pch STATIC ${CMAKE_BINARY_DIR}/generated/test_pch.cpp)
target_link_libraries(korvan_test_pch PUBLIC korvan_core GTest::gtest GTest::gmock)
target_precompile_headers(korvan_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>
                          <functional> <thread> <atomic> <algorithm> <utility>)
target_compile_options(korvan_test_pch PRIVATE -O0)
foreach(library gtest gmock gtest_main gmock_main)
  target_compile_options(${library} PRIVATE -O0)
endforeach()

# Test programs link with LLD where it is installed: GNU ld takes about 3 s for
# each statically linked Windows test program, LLD a tenth of that. The
# launchers keep the toolchain's own linker, as shipped. MinGW's gcc always
# hands its link line to GNU ld through collect2, so a collect2 of the tree's,
# found first through -B, hands it to LLD instead.
if(KORVAN_LLD AND WIN32)
  file(WRITE ${CMAKE_BINARY_DIR}/lld/collect2 "#!/bin/sh\nexec ${KORVAN_LLD} \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/lld/collect2 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(KORVAN_TEST_LINK_OPTIONS -B${CMAKE_BINARY_DIR}/lld/)
elseif(KORVAN_LLD)
  set(KORVAN_TEST_LINK_OPTIONS -fuse-ld=lld)
endif()

# Makes target's own sources test code: no optimisation and, with pch, the shared header.
function(korvan_test_code target)
  cmake_parse_arguments(test "PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -O0)
  target_link_options(${target} PRIVATE ${KORVAN_TEST_LINK_OPTIONS})
  if(test_PCH)
    target_precompile_headers(${target} REUSE_FROM korvan_test_pch)
  endif()
endfunction()

set(KORVAN_RESULTS ${CMAKE_BINARY_DIR}/test-results)
set(KORVAN_TEST_ENV "WINEDEBUG=-all;LC_ALL=ja_JP.UTF-8;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;KORVAN_SOURCE_DIR=${CMAKE_SOURCE_DIR};KORVAN_BINARY_DIR=${CMAKE_BINARY_DIR}")

# The log port 127.0.0.1:514 as two ctest locks: a test that owns the port holds
# both, so that no other test's log lines reach it; a test whose updates only
# send log lines holds one, the next sender the other, so two of them run side by side.
set_property(GLOBAL PROPERTY KORVAN_SENDERS 0)

# Registers one GoogleTest executable as ctest tests whose results land as XML:
# one test, or with SHARDS n, n tests that each run every n-th case.
function(korvan_add_gtest name src)
  cmake_parse_arguments(gtest "" "SHARDS" "" ${ARGN})
  if(NOT gtest_SHARDS)
    set(gtest_SHARDS 1)
  endif()
  # Windows programs run under Wine, where the Linux root is drive Z:.
  set(results ${KORVAN_RESULTS})
  if(WIN32)
    set(results Z:${KORVAN_RESULTS})
  endif()
  file(READ ${src} text)
  set(owner OFF)
  set(sender OFF)
  if(text MATCHES "UdpLogReceiver")
    set(owner ON)
  elseif(text MATCHES "UpdateFile\\(|RunUpdate\\(")
    set(sender ON)
  endif()
  math(EXPR last "${gtest_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${name})
    set(env "${KORVAN_TEST_ENV}")
    if(gtest_SHARDS GREATER 1)
      set(test ${name}_${shard})
      list(APPEND env GTEST_TOTAL_SHARDS=${gtest_SHARDS} GTEST_SHARD_INDEX=${shard})
    endif()
    if(WIN32)
      add_test(NAME ${test} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run_under_wine.sh $<TARGET_FILE:${name}>
                                    --gtest_output=xml:${results}/${test}.xml)
    else()
      add_test(NAME ${test} COMMAND ${name} --gtest_output=xml:${results}/${test}.xml)
    endif()
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(owner)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "udp514-a;udp514-b")
    elseif(sender)
      get_property(senders GLOBAL PROPERTY KORVAN_SENDERS)
      math(EXPR lock "${senders} % 2")
      math(EXPR senders "${senders} + 1")
      set_property(GLOBAL PROPERTY KORVAN_SENDERS ${senders})
      set(lock_names a b)
      list(GET lock_names ${lock} lock_name)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK udp514-${lock_name})
    endif()
  endforeach()
endfunction()

file(GLOB core_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/core/*_test.cpp)
foreach(src IN LISTS core_tests)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE korvan_core GTest::gtest_main GTest::gmock)
  korvan_test_code(${name} PCH)
  korvan_add_gtest(${name} ${src})
endforeach()

if(WIN32)
  # This tree runs the tests under Wine; the Windows publisher runs no test here
  # and is built, as shipped, in the i686 tree (or here with --target korvan-publish).
  set_target_properties(korvan-publish korvan_publish PROPERTIES EXCLUDE_FROM_ALL ON)

  # Window and message-box inspection, shared by the Windows tests and the helper programs.
  add_library(korvan_window_inspect STATIC ${CMAKE_SOURCE_DIR}/tests/support/message_box.cpp)
  target_link_libraries(korvan_window_inspect PUBLIC korvan_win)
  korvan_test_code(korvan_window_inspect)

  file(GLOB programs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/programs/*.cpp)
  set(program_targets)
  foreach(src IN LISTS programs)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE korvan_window_inspect)
    korvan_test_code(${name})
    list(APPEND program_targets ${name})
  endforeach()

  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  list(REMOVE_ITEM support ${CMAKE_SOURCE_DIR}/tests/support/message_box.cpp)
  add_library(korvan_test_support STATIC ${support})
  target_link_libraries(korvan_test_support PUBLIC korvan_window_inspect ${KORVAN_PART_LIBRARIES} GTest::gtest GTest::gmock)
  korvan_test_code(korvan_test_support PCH)
  # The tests run the plain launcher's choice of parts (app/build_options.cpp
  # without options) and make the optional parts they test themselves.
  add_library(korvan_plain_choice OBJECT ${CMAKE_SOURCE_DIR}/app/build_options.cpp)
  target_link_libraries(korvan_plain_choice PUBLIC korvan_win)
  target_include_directories(korvan_test_support PUBLIC ${CMAKE_SOURCE_DIR})

  file(GLOB win_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
  foreach(src IN LISTS win_tests)
    get_filename_component(name ${src} NAME_WE)
    # main() comes from the support library (test_main.cpp): Winsock runs around the tests.
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE korvan_plain_choice korvan_test_support)
    korvan_test_code(${name} PCH)
    if(program_targets)
      add_dependencies(${name} ${program_targets})
    endif()
    # The longest programs, whose cases wait out the update's 10-second retries,
    # run as shards side by side.
    set(shards 1)
    if(name MATCHES "^(update_file_test|run_update_test)$")
      set(shards 3)
    endif()
    korvan_add_gtest(${name} ${src} SHARDS ${shards})
  endforeach()
else()
  # The publisher's parts, natively.
  file(GLOB publish_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/publish/*_test.cpp)
  foreach(src IN LISTS publish_tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE korvan_publish GTest::gtest_main)
    korvan_test_code(${name} PCH)
    korvan_add_gtest(${name} ${src})
  endforeach()
  find_package(benchmark QUIET)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/*.cpp)
  if(benchmark_FOUND)
    foreach(src IN LISTS benches)
      get_filename_component(name ${src} NAME_WE)
      # Measured without sanitizers, optimised, from the same sources.
      add_executable(${name} ${src} ${CORE_SOURCES})
      target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
      target_compile_options(${name} PRIVATE -O2)
      target_link_libraries(${name} PRIVATE benchmark::benchmark)
    endforeach()
  endif()
endif()

# A release signed at configure time for the signature tests under Wine, with
# the key maker and the SHA256SUMS writer that the end-to-end suite uses:
# generated/signing_fixture.h holds the texts as C strings.
find_program(KORVAN_OPENSSL openssl)
find_package(Python3 COMPONENTS Interpreter)
# One made before key ids or sizes is made again.
set(fixture ${CMAKE_BINARY_DIR}/generated/signing_fixture.h)
if(EXISTS ${fixture})
  file(READ ${fixture} existing)
  if(NOT existing MATCHES "FixtureKeyId" OR NOT existing MATCHES "# size ")
    file(REMOVE ${fixture})
  endif()
endif()
if(WIN32 AND KORVAN_OPENSSL AND Python3_Interpreter_FOUND AND NOT EXISTS ${fixture})
  set(dir ${CMAKE_BINARY_DIR}/signing)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/stage/keys.py ${dir}/key.pem ${dir}/other.pem
                  COMMAND_ERROR_IS_FATAL ANY)
  set(md5_body "a.exe=0cc175b9c0f1b6a831c399e269772661")
  file(WRITE ${dir}/md5.txt "${md5_body}")
  file(WRITE ${dir}/a.exe.gz "archive bytes")
  execute_process(COMMAND ${Python3_EXECUTABLE} -m stage.release sign ${dir} 5 ${dir}/key.pem
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/scripts COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${dir}/SHA256SUMS sums)
  file(READ ${dir}/SHA256SUMS.sig sig_hex HEX)
  # The same statement signed by the other key, and the key id: SHA-256 of the DER.
  execute_process(COMMAND ${KORVAN_OPENSSL} dgst -sha256 -sign ${dir}/other.pem -out ${dir}/other.sig ${dir}/SHA256SUMS
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${dir}/other.sig other_sig_hex HEX)
  execute_process(COMMAND ${KORVAN_OPENSSL} pkey -pubin -in ${dir}/key.pub.pem -outform DER -out ${dir}/key.der
                  COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 ${dir}/key.der key_digest)
  string(SUBSTRING "${key_digest}" 0 16 key_id)
  set(text "#pragma once\n#define SIGNING_FIXTURE 1\n")
  foreach(k key other)
    file(READ ${dir}/${k}.pub.pem pem)
    string(REPLACE "\n" "\\n" pem "${pem}")
    string(APPEND text "static const char Fixture_${k}_pem[] = \"${pem}\";\n")
  endforeach()
  string(REPLACE "\n" "\\n" sums_c "${sums}")
  string(APPEND text "static const char FixtureMd5Body[] = \"${md5_body}\";\n"
                     "static const char FixtureArchive[] = \"archive bytes\";\n"
                     "static const char FixtureSums[] = \"${sums_c}\";\n"
                     "static const char FixtureSignatureHex[] = \"${sig_hex}\";\n"
                     "static const char FixtureOtherSignatureHex[] = \"${other_sig_hex}\";\n"
                     "static const char FixtureKeyId[] = \"${key_id}\";\n")
  file(WRITE ${fixture} "${text}")
endif()

# Two versions of a file and the zstd patch between them, for the patch tests
# under Wine: generated/patch_fixture.h holds them as byte arrays.
find_program(KORVAN_ZSTD zstd)
if(WIN32 AND KORVAN_ZSTD AND Python3_Interpreter_FOUND AND NOT EXISTS ${CMAKE_BINARY_DIR}/generated/patch_fixture.h)
  set(dir ${CMAKE_BINARY_DIR}/patch_fixture)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/patch_fixture.py ${dir}
                  COMMAND_ERROR_IS_FATAL ANY)
  set(text "#pragma once\n#define PATCH_FIXTURE 1\n")
  foreach(f old new patch)
    set(file ${dir}/${f}.bin)
    if(f STREQUAL "patch")
      set(file ${dir}/new.patch)
    endif()
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND text "static const char FixturePatch_${f}[] = {${bytes}};\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/generated/patch_fixture.h "${text}")
endif()
