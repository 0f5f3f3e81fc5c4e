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

# norv_bench(<target> [DEPS <libs>...]): one Google Benchmark program from <target>.cpp.
function(norv_bench target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} "${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  norv_apply_options(${target})
endfunction()
