# Helpers shared by every component's CMakeLists.txt.

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(zarno_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt"
       AND NOT child STREQUAL "tests")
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
# release), which test code builds its expected texts with.
function(zarno_test_code_options target)
  target_compile_options(${target} PRIVATE
    $<$<CONFIG:RelWithDebInfo>:-O1>
    $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Debug>>:-g1>
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds -Wno-stringop-overflow>)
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
function(zarno_precompile target)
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

# zarno_runs_in_this_build(<label> <out-var>): whether the test programs of a
# label are run in this build, and so worth building. The sanitizer build leaves
# out the tshark comparisons (they check our octets against an outside
# dissector; the codec paths they walk run under the sanitizers as the round
# trips of the unit tests already) and the programs that drive a display or
# the whole suite end to end, which its test preset does not run. A build with
# ZARNO_UNSANITIZED_TESTS_ONLY has just those, so that scripts/test builds and
# runs each test program once.
function(zarno_runs_in_this_build label out)
  set(runs TRUE)
  if(label MATCHES "^(tshark|e2e|x11)$")
    if(ZARNO_SANITIZE)
      set(runs FALSE)
    endif()
  elseif(ZARNO_UNSANITIZED_TESTS_ONLY)
    set(runs FALSE)
  endif()
  set(${out} ${runs} PARENT_SCOPE)
endfunction()

# zarno_add_test_program(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ONE_PROCESS]
#                        [PRECOMPILE <groups of zarno_precompile>])
# One GoogleTest program per component. Each test case runs in a process of its
# own environment: the test main points ZARNO_HOME and the XDG folders at a fresh
# temporary folder, so no test touches the user's files. With ONE_PROCESS the
# program runs as a single test, for cases that share work too costly to start
# once per case (one run of an outside dissector for all their samples). A
# program of three sources or more precompiles the standard library's and the
# test framework's headers, and the groups PRECOMPILE names.
function(zarno_add_test_program name)
  if(NOT ZARNO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "ONE_PROCESS" "TIMEOUT" "SOURCES;LIBS;LABELS;PRECOMPILE" ${ARGN})
  # One label per program: CMake splits a label list passed through test
  # discovery, so a program with its own label (x11, dbus, e2e, ...) is not
  # also marked unit.
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 labels)
  else()
    set(labels unit)
  endif()
  zarno_runs_in_this_build(${labels} runs)
  if(NOT runs)
    return()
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
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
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
