# Shared helpers for the project's targets.

# Off for a plain build (a user's or a packager's, with a compiler whose new warnings are not
# fixed yet); every preset, and so CI, turns it on.
option(NORV_WARNINGS_AS_ERRORS "Treat compiler warnings in our targets as errors" OFF)

set(NORV_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports std::string concatenation at -O2 and above as overlapping memcpy
  # (GCC bug 105329), a false alarm that would otherwise fail every optimised build.
  list(APPEND NORV_WARNINGS -Wno-restrict)
endif()
if(NORV_WARNINGS_AS_ERRORS)
  list(APPEND NORV_WARNINGS -Werror)
endif()

function(norv_apply_options target)
  target_compile_options(${target} PRIVATE ${NORV_WARNINGS})
  if(NORV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${NORV_SANITIZE} -fno-omit-frame-pointer)
    if(NORV_SANITIZE MATCHES "undefined")
      target_compile_options(${target} PRIVATE -fno-sanitize-recover=undefined)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang's function-type check (which g++ has not) fails to assemble coroutine code in
        # clang 14 ("Cannot represent a difference across sections").
        target_compile_options(${target} PRIVATE -fno-sanitize=function)
      endif()
    endif()
    target_link_options(${target} PRIVATE -fsanitize=${NORV_SANITIZE})
  endif()
  norv_unity(${target})
endfunction()

# The test builds compile a target's own .cpp files in batches: each unit then parses the Qt,
# standard and test headers once for several files. CMake's own unity files include the sources
# by absolute path, which a clone in another folder cannot take from the compiler cache, so the
# batches here include them by a path relative to the batch. A file that cannot share a unit
# (named in norv_unity_alone) is compiled by itself.
set(NORV_UNITY_BATCH 0 CACHE STRING "Files per compiled unit in our targets (0: one each)")

# norv_unity_alone(<file>...): files of the calling folder that are compiled by themselves. Call it
# before the folder's target is made.
function(norv_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES NORV_UNITY_ALONE ON)
endfunction()

function(norv_unity target)
  if(NOT NORV_UNITY_BATCH GREATER 1)
    return()
  endif()
  get_target_property(all_sources ${target} SOURCES)
  set(batched "")
  foreach(source IN LISTS all_sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
      OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR "${path}" NORMALIZE own)
    get_source_file_property(alone "${path}" NORV_UNITY_ALONE)
    if(own AND NOT alone)
      list(APPEND batched "${path}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  list(SORT batched)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity")
  set(units "")
  set(start 0)
  while(start LESS count)
    list(SUBLIST batched ${start} ${NORV_UNITY_BATCH} members)
    math(EXPR index "${start} / ${NORV_UNITY_BATCH}")
    set(content "")
    foreach(path IN LISTS members)
      file(RELATIVE_PATH relative "${dir}" "${path}")
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT "${dir}/unity_${index}.cpp" CONTENT "${content}" @ONLY)
    list(APPEND units "${dir}/unity_${index}.cpp")
    math(EXPR start "${start} + ${NORV_UNITY_BATCH}")
  endwhile()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${units})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ takes an included .cpp for a header and warns of its classes holding file-local types.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# norv_module(<target> [DEPS <libs>...])
# A static library from every .cpp below the calling folder; headers under include/.
function(norv_module target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  norv_apply_options(${target})
endfunction()

include(NorvTestSuites)

# norv_tests(<target> LABELS <label> [PER_CASE] [DEPS <libs>...])
# One GoogleTest program from the .cpp files of the calling folder (not its subfolders,
# which hold test programs of their own): one CTest entry per suite, or per case with
# PER_CASE (long cases that should spread over the cores).
function(norv_tests target)
  cmake_parse_arguments(ARG "PER_CASE" "" "LABELS;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  norv_apply_options(${target})
  # gtest_discover_tests flattens a list here, so each program carries one label.
  list(LENGTH ARG_LABELS count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "norv_tests(${target}): give exactly one label")
  endif()
  if(ARG_PER_CASE)
    gtest_discover_tests(${target} PROPERTIES LABELS ${ARG_LABELS} DISCOVERY_TIMEOUT 120)
  else()
    norv_add_test_suites(${target} LABEL ${ARG_LABELS})
  endif()
endfunction()

# norv_test_seconds(<test> <seconds> [<test> <seconds>]...): about how long these tests of the
# calling folder run, so that CTest starts the longest first. A fresh build has no timings of its
# own, and CTest would start them in the order they were found and end waiting on one alone.
# Call it after the folder's tests are made.
function(norv_test_seconds)
  set(content "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name seconds)
    string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES COST ${seconds})\n")
  endwhile()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/norv_test_seconds.cmake")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${content}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# norv_bench(<target> [DEPS <libs>...]): one Google Benchmark program from <target>.cpp.
function(norv_bench target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} "${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  norv_apply_options(${target})
endfunction()
