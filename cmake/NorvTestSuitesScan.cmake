# Run after a GoogleTest program is built: lists its cases and writes one CTest entry per suite
# (one process per suite, not per case). Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_PREFIX,
# TEST_LABEL, TEST_ENVIRONMENT (entries joined by "|"), TEST_TIMEOUT, DISCOVERY_TIMEOUT.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

string(REPLACE "\n" ";" lines "${output}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot; its cases follow,
  # indented. Typed suites carry a comment after the name.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(name "${TEST_PREFIX}${suite}")
    string(APPEND script "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " LABELS [==[${TEST_LABEL}]==] FAIL_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests]==]")
    if(TEST_TIMEOUT)
      string(APPEND script " TIMEOUT ${TEST_TIMEOUT}")
    endif()
    if(TEST_ENVIRONMENT)
      string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
      string(APPEND script " ENVIRONMENT [==[${environment}]==]")
    endif()
    string(APPEND script ")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${output}")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
