# The engine's objects on the session bus: the automation server and the
# adaptors generated from the interface files.
target_link_libraries(engine_shell PUBLIC platform_automation engine_interfaces)

# Tests on a private session bus: each test case runs on a bus of its own, which
# the wrapper starts. The program is declared here rather than through
# zarno_add_test_program because its tests need the wrapper as their executor.
# They carry the one label dbus: CMake 3.25's test discovery cannot give a test
# two labels.
if(ZARNO_TESTS)
  file(GLOB engine_dbus_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/dbus/*.cpp")
  add_executable(engine_dbus_tests ${engine_dbus_tests})
  target_link_libraries(engine_dbus_tests PRIVATE engine_shell zarno_testmain GTest::gmock)
  add_dependencies(engine_dbus_tests CorvexAPI)
  target_compile_definitions(engine_dbus_tests PRIVATE CORVEXAPI_PROGRAM="$<TARGET_FILE:CorvexAPI>")
  set_target_properties(engine_dbus_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/testsupport/with-session-bus")
  gtest_discover_tests(engine_dbus_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS dbus TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
endif()
