# Shared helpers for the project's targets.

# On in every preset and in CI; a build with another compiler whose new warnings are not
# fixed yet may turn it off and still see them.
option(NORV_WARNINGS_AS_ERRORS "Treat compiler warnings in our targets as errors" ON)

set(NORV_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough
  # g++ 12 reports std::string concatenation at -O2 and above as overlapping memcpy
  # (GCC bug 105329), a false alarm that would otherwise fail every optimised build.
  -Wno-restrict)
if(NORV_WARNINGS_AS_ERRORS)
  list(APPEND NORV_WARNINGS -Werror)
endif()

function(norv_apply_options target)
  target_compile_options(${target} PRIVATE ${NORV_WARNINGS})
  if(NORV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${NORV_SANITIZE} -fno-omit-frame-pointer)
    if(NORV_SANITIZE MATCHES "undefined")
      target_compile_options(${target} PRIVATE -fno-sanitize-recover=undefined)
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

# norv_tests(<target> LABELS <label> [DEPS <libs>...])
# One GoogleTest program from the .cpp files of the calling folder (not its subfolders,
# which hold test programs of their own).
function(norv_tests target)
  cmake_parse_arguments(ARG "" "" "LABELS;DEPS" ${ARGN})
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
  gtest_discover_tests(${target} PROPERTIES LABELS ${ARG_LABELS} DISCOVERY_TIMEOUT 60)
endfunction()

# norv_bench(<target> [DEPS <libs>...]): one Google Benchmark program from <target>.cpp.
function(norv_bench target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} "${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  norv_apply_options(${target})
endfunction()
