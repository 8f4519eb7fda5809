# libFuzzer targets (tests/fuzz), built natively with clang in a tree of their own.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KORVAN_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
set(FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)

find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)

# Of the publisher's library only the sources the publish_ targets fuzz are
# instrumented; the rest is linked in plain and unoptimised, which compiles in a
# fraction of the time. The korvan-publish of this tree is not built.
set_source_files_properties(${CMAKE_SOURCE_DIR}/publish/list.cpp ${CMAKE_SOURCE_DIR}/publish/name_rules.cpp
  TARGET_DIRECTORY korvan_publish PROPERTIES
  COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=all;-fno-omit-frame-pointer;-g;-O1")
target_compile_options(korvan_publish PRIVATE -O0)
target_link_options(korvan_publish INTERFACE -fsanitize=address,undefined)
set_target_properties(korvan-publish PROPERTIES EXCLUDE_FROM_ALL ON)

# The platform-free sources, instrumented once for every target.
target_compile_options(korvan_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                       -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)

file(GLOB fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(src IN LISTS fuzz_targets)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE korvan_core)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${FUZZ_FLAGS})
  target_link_options(${name} PRIVATE ${FUZZ_FLAGS})
  if(KORVAN_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
  target_link_libraries(${name} PRIVATE ZLIB::ZLIB OpenSSL::Crypto)
  if(name MATCHES "^publish_")
    target_link_libraries(${name} PRIVATE korvan_publish)
  endif()
endforeach()
