# norv_add_test_suites(<target> LABEL <label> [ENVIRONMENT <var=value>...] [TIMEOUT <s>])
# One CTest entry per GoogleTest suite of <target>, named "<target>.<Suite>", found after each
# build of it. Each case in its own process paid the program's start (the sanitizer runtime,
# Qt) once per case, which was most of the test time; a failing case is still named in the
# suite's output.
function(norv_add_test_suites target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  # A suite runs its cases one after another: more time than one case gets.
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "CTEST_FILE=${ctest_file}"
      -D "TEST_PREFIX=${target}."
      -D "TEST_LABEL=${ARG_LABEL}"
      -D "TEST_ENVIRONMENT=${environment}"
      -D "TEST_TIMEOUT=${timeout}"
      -D "DISCOVERY_TIMEOUT=120"
      -P "${PROJECT_SOURCE_DIR}/cmake/NorvTestSuitesScan.cmake"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
