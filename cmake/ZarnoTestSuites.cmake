# Read by ctest when it loads the test list of a directory (a TEST_INCLUDE_FILES
# entry written by zarno_add_test_program): asks a GoogleTest program for its
# cases and adds one test per suite, whose cases then share one process. The
# list is asked again only when the program is newer than the list made from it.
#
# Set by the caller: SUITES_EXE (the program), SUITES_EMULATOR (a command to run
# it under, may be empty), SUITES_PREFIX (put before each suite's name),
# SUITES_LABELS, SUITES_TIMEOUT (seconds for one case), SUITES_TIMEOUT_BOUND
# (the most seconds for a suite), SUITES_LIST_TIMEOUT (seconds for the listing
# of the cases, which may start a display first), SUITES_WORKDIR,
# SUITES_LIST (the file the tests are written to), SUITES_PER_CASE (suites
# whose cases leave process-wide state behind: each of their cases gets a test,
# and so a process, of its own; "*": every suite), SUITES_SKIP_CODE (the exit
# code of a run that skipped cases and failed none) and SUITES_CONFIG (the file
# that sets these).

# Appends to content the test <name> running the cases the filter selects.
macro(add_one name filter count)
  # A suite may run as long as its cases together, within a bound that still
  # ends a hung run (never below one case's time-out).
  math(EXPR timeout "${SUITES_TIMEOUT} * ${count}")
  set(bound ${SUITES_TIMEOUT_BOUND})
  if(bound LESS SUITES_TIMEOUT)
    set(bound ${SUITES_TIMEOUT})
  endif()
  if(timeout GREATER bound)
    set(timeout ${bound})
  endif()
  string(APPEND content
    "add_test([==[${SUITES_PREFIX}${name}]==] ${emulator_args} [==[${SUITES_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${SUITES_PREFIX}${name}]==] PROPERTIES"
    " LABELS [==[${SUITES_LABELS}]==] TIMEOUT ${timeout} SKIP_RETURN_CODE ${SUITES_SKIP_CODE}"
    " WORKING_DIRECTORY [==[${SUITES_WORKDIR}]==])\n")
endmacro()

function(zarno_suite_tests)
  if(NOT EXISTS "${SUITES_EXE}")
    # A program that was not built is a failing test, not a silent gap.
    add_test("${SUITES_PREFIX}NOT_BUILT" "${SUITES_EXE}")
    return()
  endif()
  if(NOT EXISTS "${SUITES_LIST}" OR "${SUITES_EXE}" IS_NEWER_THAN "${SUITES_LIST}"
     OR "${SUITES_CONFIG}" IS_NEWER_THAN "${SUITES_LIST}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${SUITES_LIST}")
    execute_process(
      COMMAND ${SUITES_EMULATOR} "${SUITES_EXE}" --gtest_list_tests
      WORKING_DIRECTORY "${SUITES_WORKDIR}"
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE errors
      RESULT_VARIABLE status
      TIMEOUT ${SUITES_LIST_TIMEOUT})
    if(NOT status EQUAL 0)
      message(WARNING "${SUITES_EXE} --gtest_list_tests failed (${status}):\n${errors}")
      add_test("${SUITES_PREFIX}LIST_FAILED" "${SUITES_EXE}" --gtest_list_tests)
      return()
    endif()
    # The listing gives each suite on a line of its own ("Suite." with maybe a
    # "# TypeParam" comment) followed by its cases, indented.
    set(content "")
    set(suite "")
    set(cases "")
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    # A last line that is no case ends the last suite.
    list(APPEND lines "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^  ([^ ]+)" AND suite)
        list(APPEND cases "${CMAKE_MATCH_1}")
        continue()
      endif()
      if(suite AND cases)
        list(FIND SUITES_PER_CASE "${suite}" per_case)
        if(per_case GREATER -1 OR SUITES_PER_CASE STREQUAL "*")
          foreach(case IN LISTS cases)
            add_one("${suite}.${case}" "${suite}.${case}" 1)
          endforeach()
        else()
          list(LENGTH cases count)
          add_one("${suite}" "${suite}.*" ${count})
        endif()
      endif()
      set(suite "")
      set(cases "")
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    file(WRITE "${SUITES_LIST}" "${content}")
  endif()
  include("${SUITES_LIST}")
endfunction()

set(emulator_args "")
foreach(word IN LISTS SUITES_EMULATOR)
  string(APPEND emulator_args "[==[${word}]==] ")
endforeach()
zarno_suite_tests()
