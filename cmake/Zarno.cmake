# Helpers shared by every component's CMakeLists.txt.

# Adds every sub-folder of the current folder that has a CMakeLists.txt; with
# ZARNO_QT off, not those whose CMakeLists.txt looks for Qt.
function(zarno_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt"
       AND NOT child STREQUAL "tests")
      if(NOT ZARNO_QT)
        file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt" qt REGEX "^[ \t]*find_package\\(Qt6")
        if(qt)
          continue()
        endif()
      endif()
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zarno_test_code_options(<target>): code that only tests run (test programs,
# sample builders) keeps line tables as its debug information, enough for
# backtraces and sanitizer reports, and is optimised lightly in release
# builds: full variable information and -O2 on large tables of test cases
# cost much compile time and buy nothing a test needs.
# GCC 12 reports out-of-bounds and overflowing copies inside std::string's own
# inlined operator+ in chains of concatenations (known false positives of that
# release), which test code builds its expected texts with. In a unity build
# GCC reads the sources included by the batch file as headers, and takes a test
# fixture in an anonymous namespace, the base of its test classes, for a type
# of one file used by another (-Wsubobject-linkage).
function(zarno_test_code_options target)
  target_compile_options(${target} PRIVATE
    $<$<CONFIG:RelWithDebInfo>:-O1>
    $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Debug>>:-g1>
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds -Wno-stringop-overflow>
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
    $<$<CXX_COMPILER_ID:Clang>:-Wno-potentially-evaluated-expression>)
endfunction()

# Headers that nearly every source of a kind of target parses: the standard
# library's, the test framework's, Qt's. Each group costs seconds per file,
# more than most of our files themselves, so targets with several sources
# precompile them once.
set(ZARNO_PCH_STD <algorithm> <chrono> <condition_variable> <cstdint> <functional> <map> <memory> <mutex> <optional>
                  <set> <sstream> <string> <thread> <variant> <vector>)
set(ZARNO_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
set(ZARNO_PCH_QTCORE <QObject> <QString> <QStringList> <QVariant> <QTimer> <QPointer> <QDateTime>)
set(ZARNO_PCH_WIDGETS <QWidget> <QLabel> <QApplication> <QPainter> <QTreeWidget> <QMouseEvent> <QLineEdit> <QMenu>)
set(ZARNO_PCH_DBUS <QDBusConnection> <QDBusMessage> <QDBusObjectPath> <QDBusAbstractAdaptor> <QDBusAbstractInterface>
                   <QDBusPendingReply>)
set(ZARNO_PCH_QTEST <QTest> <QSignalSpy>)

# zarno_precompile(<target> [STD] [TEST] [QTCORE] [WIDGETS] [DBUS] [QTEST]):
# the target's C++ sources use the named groups of headers above precompiled.
# A unity build precompiles nothing: each of its batches parses the headers
# once for several sources already, and a precompiled header on top bought no
# time there (clang) or cost some (GCC), while it took 25 MB (clang) to 100 MB
# (GCC) of disk a target.
function(zarno_precompile target)
  if(CMAKE_UNITY_BUILD)
    return()
  endif()
  set(groups STD TEST QTCORE WIDGETS DBUS QTEST)
  cmake_parse_arguments(ARG "${groups}" "" "" ${ARGN})
  set(headers)
  foreach(group ${groups})
    if(ARG_${group})
      foreach(header ${ZARNO_PCH_${group}})
        list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
      endforeach()
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# zarno_compile_alone(<source>...): sources of the current folder's targets
# compiled each on its own in a unity build (the presets compile each target's
# sources several to a file): those whose file-local names meet another
# source's of their target.
function(zarno_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The exit code of a test program whose run skipped cases and failed none
# (kept in step with testsupport/src/TestMain.cpp): ctest then reports the test
# as skipped rather than passed.
set(ZARNO_SKIP_EXIT_CODE 77)

# How long, in seconds, a test or a double waits for an event that must come
# before it gives up and says so (testbed::Patience, which takes this value).
# A case's time-out is a multiple of it: a case whose one wait runs out must
# still report its own failure, with the work before that wait and its
# clean-up done, before ctest ends it.
set(ZARNO_TEST_PATIENCE 120 CACHE STRING
    "Seconds a test or a double waits for an event that must come; the tests' time-outs follow it")
# The time-out of a case that waits for events of its own process and its
# doubles: one wait run out, and as much again for the rest of the case.
math(EXPR ZARNO_CASE_TIMEOUT "${ZARNO_TEST_PATIENCE} * 2")
# The time-out of a case that first starts a display of its own, which may
# take the patience (testsupport/with-display, the sharing tests' Xvfb), and
# then waits as a case does.
math(EXPR ZARNO_DISPLAY_CASE_TIMEOUT "${ZARNO_TEST_PATIENCE} * 3")
# The most a suite whose cases share one process may run, whatever its number
# of cases: a bound that still ends a hung run.
math(EXPR ZARNO_SUITE_TIMEOUT_BOUND "${ZARNO_TEST_PATIENCE} * 10")
# The wrappers of testsupport (with-display, with-window-manager) wait for
# their servers up to the patience, which they read from ZARNO_TEST_PATIENCE:
# put before a wrapper in a program's CROSSCOMPILING_EMULATOR, this gives it
# to the listing of the program's cases as well as to their runs.
set(ZARNO_TEST_PATIENCE_ENV env "ZARNO_TEST_PATIENCE=${ZARNO_TEST_PATIENCE}")

# zarno_add_test_program(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s]
#                        [ONE_PROCESS] [NO_THREADS] [PER_CASE_SUITES <suite>...]
#                        [PRECOMPILE <groups of zarno_precompile>])
# One GoogleTest program per component. The test main points ZARNO_HOME and the
# XDG folders at a fresh temporary folder, so no test touches the user's files.
# The cases of one suite run in one process (a ctest test per suite: starting a
# sanitized program costs more than most cases); the cases of PER_CASE_SUITES get
# a process each, for suites whose cases leave process-wide state behind (one
# socket roster, message queue, log switchboard or interface per process, a
# settings cache); ONE_PROCESS runs the whole
# program as one test, for cases that share work too costly to start more than
# once (one run of an outside dissector for all their samples). TIMEOUT bounds one
# case (ZARNO_CASE_TIMEOUT unless given). NO_THREADS marks a program whose code under test starts no thread and
# hands nothing between threads: the race build leaves it out, as it could
# report nothing there. A program of three sources or more precompiles the
# standard library's and the test framework's headers, and the groups PRECOMPILE
# names.
function(zarno_add_test_program name)
  if(NOT ZARNO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "ONE_PROCESS;NO_THREADS" "TIMEOUT" "SOURCES;LIBS;LABELS;PRECOMPILE;PER_CASE_SUITES" ${ARGN})
  if(ARG_NO_THREADS AND ZARNO_TSAN)
    return()
  endif()
  # A program with labels of its own (x11, dbus, e2e, ...) is not also marked
  # unit.
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  else()
    set(labels unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zarno_testmain GTest::gmock)
  zarno_test_code_options(${name})
  set(sources ${ARG_SOURCES})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count GREATER_EQUAL 3)
    zarno_precompile(${name} STD TEST ${ARG_PRECOMPILE})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZARNO_CASE_TIMEOUT})
  endif()
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
                         SKIP_RETURN_CODE ${ZARNO_SKIP_EXIT_CODE})
    return()
  endif()
  zarno_add_suite_tests(${name} LABELS ${labels} TIMEOUT ${ARG_TIMEOUT} PER_CASE_SUITES ${ARG_PER_CASE_SUITES})
endfunction()

# zarno_add_suite_tests(<program> LABELS <label>... TIMEOUT <seconds a case>
#                       [PER_CASE_SUITES <suite>...]): one ctest test per
# GoogleTest suite of the program (one per case for the suites named), listed
# when ctest starts (the program's CROSSCOMPILING_EMULATOR, if any, runs it),
# named <program>/<suite>.
set(ZARNO_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZarnoTestSuites.cmake")
function(zarno_add_suite_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;PER_CASE_SUITES" ${ARGN})
  # Under ThreadSanitizer every case gets a process of its own: the standard
  # mutexes never tell the sanitizer that they are gone, so a mutex on the stack
  # of one case and another at the same address in a later case count as one,
  # and locks of unrelated cases form false lock-order cycles.
  if(ZARNO_TSAN)
    set(ARG_PER_CASE_SUITES "*")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(SUITES_EXE [==[$<TARGET_FILE:${name}>]==])
set(SUITES_EMULATOR [==[$<TARGET_PROPERTY:${name},CROSSCOMPILING_EMULATOR>]==])
set(SUITES_PREFIX [==[${name}/]==])
set(SUITES_LABELS [==[${ARG_LABELS}]==])
set(SUITES_TIMEOUT ${ARG_TIMEOUT})
set(SUITES_TIMEOUT_BOUND ${ZARNO_SUITE_TIMEOUT_BOUND})
set(SUITES_LIST_TIMEOUT ${ZARNO_CASE_TIMEOUT})
set(SUITES_WORKDIR [==[${CMAKE_CURRENT_SOURCE_DIR}]==])
set(SUITES_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_list.cmake]==])
set(SUITES_PER_CASE [==[${ARG_PER_CASE_SUITES}]==])
set(SUITES_CONFIG [==[${include_file}]==])
set(SUITES_SKIP_CODE ${ZARNO_SKIP_EXIT_CODE})
include([==[${ZARNO_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# zarno_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark program
# bench_<name>, built with the default preset and never run by the tests.
function(zarno_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

# zarno_add_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer program fuzz_<name>
# in build/fuzz/fuzz/, run briefly by scripts/fuzz-smoke over fuzz/corpus/<name>/.
function(zarno_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endfunction()
