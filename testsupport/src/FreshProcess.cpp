/*
 * Starts the running test program again, filtered to the current case, and turns the exit status
 * of that process into the outcome of the case here. An environment variable carrying the case's
 * full name tells the new process that it is the one to run the body, which ends the recursion
 * after one level.
 */
#include "testsupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// Names the case that a new process was started for.
constexpr const char* kMarker = "ZARNO_FRESH_PROCESS_CASE";
// Kept in step with ZARNO_SKIP_EXIT_CODE in cmake/Zarno.cmake.
constexpr int kSkippedExitCode = 77;

}  // namespace

bool RanInAFreshProcess()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (const char* marked = std::getenv(kMarker); marked != nullptr && name == marked)
        return false;

    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + name, "--gtest_brief=1"};
    std::vector<std::string> variables = {std::string(kMarker) + "=" + name};
    // An inherited marker is dropped, since a second entry of that name could hide the new one
    // from getenv. The check for '=' keeps variables whose names merely begin with the marker.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, kMarker, std::strlen(kMarker)) != 0 || (*variable)[std::strlen(kMarker)] != '=')
            variables.emplace_back(*variable);
    // The pointers are taken only once both string vectors are complete: growth would move the
    // strings, and short ones hold their characters inside the object.
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The new process writes to this one's output, so its failures show here.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = -1;
    if (const int error = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()); error != 0) {
        ADD_FAILURE() << "cannot start a new process for " << name << ": " << std::strerror(error);
        return true;
    }
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != child) {
        ADD_FAILURE() << "lost the process of " << name << ": " << std::strerror(errno);
        return true;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkippedExitCode) {
        // GTEST_SKIP returns from the function it stands in, without a value, so a lambda takes
        // that return and this function can still return true.
        [&] { GTEST_SKIP() << name << " was skipped in its own process"; }();
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << " failed in its own process (its output is above): "
        << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status)));
    return true;
}

}  // namespace testsupport
