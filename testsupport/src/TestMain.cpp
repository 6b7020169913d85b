// Test main shared by every test program: isolates each test case's files in a
// temporary home of its own before the case runs. The cases of one suite share
// a process, so the home is made anew for every case, as a fresh process would
// see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "testsupport/TempDir.h"

namespace testsupport {

namespace {

// Every home made in this process. Earlier ones stay until the process ends:
// code under test may still hold a path below them (a cached file name, a
// thread finishing its last write).
std::vector<std::unique_ptr<TempDir>>* g_homes = nullptr;

void MakeFreshHome()
{
    namespace fs = std::filesystem;
    g_homes->push_back(std::make_unique<TempDir>());
    const fs::path& home = g_homes->back()->path();
    const struct { const char* var; const char* sub; } places[] = {
        {"ZARNO_HOME", "zarno-home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_CACHE_HOME", "cache"},
    };
    for (const auto& p : places) {
        fs::create_directories(home / p.sub);
        ::setenv(p.var, (home / p.sub).c_str(), 1);
    }
}

class FreshHomePerCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // The first case keeps the home made before any test ran.
        if (started_++ > 0)
            MakeFreshHome();
    }
    int started_ = 0;
};

}  // namespace

const std::filesystem::path& TestHome() { return g_homes->back()->path(); }

}  // namespace testsupport

namespace {
// Kept in step with ZARNO_SKIP_EXIT_CODE in cmake/Zarno.cmake.
constexpr int kSkippedExitCode = 77;

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

std::size_t ThreadsOfThisProcess()
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// Libraries stop threads of their own while the process exits (Qt's bus
// thread, in the destructor of its connection manager) and free the thread's
// data in that thread's exit path, after the destructor has already returned.
// The leak check runs last of all exit handlers; this handler, registered
// before any library made such a thread, runs just before it and waits until
// those threads have gone, so that what they free is not reported as leaked.
// A thread that never ends is left to the leak check after a bounded wait.
// ThreadSanitizer checks no leaks and keeps a thread of its own to the end,
// so there the wait would only cost every process its whole bound.
void AwaitOtherThreadsAtExit()
{
    if (kUnderThreadSanitizer)
        return;
    for (int waited = 0; ThreadsOfThisProcess() > 1 && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::getenv("ZARNO_TEST_REPORT_THREADS") != nullptr && ThreadsOfThisProcess() > 1)
        std::fprintf(stderr, "zarno-test: %zu threads still run at exit\n", ThreadsOfThisProcess());
}
}  // namespace

int main(int argc, char** argv) {
    std::atexit(AwaitOtherThreadsAtExit);
    // Keep the build folder as the place for review output before the working
    // directory matters to anyone.
    if (std::getenv("ZARNO_TEST_OUTPUT") == nullptr) {
        auto out = std::filesystem::path(argv[0]).parent_path() / "test-output";
        ::setenv("ZARNO_TEST_OUTPUT", std::filesystem::absolute(out).c_str(), 1);
    }
    std::vector<std::unique_ptr<testsupport::TempDir>> homes;
    testsupport::g_homes = &homes;
    testsupport::MakeFreshHome();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshHomePerCase);
    int rc = RUN_ALL_TESTS();
    testsupport::g_homes = nullptr;
    // A run that skipped cases and failed none ends with the code ctest reads
    // as "skipped", so it does not pass as if every case had run. The code is
    // only returned here, after the run: a failure, or a sanitizer's finding
    // at exit, still ends the process with its own code.
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (rc == 0 && unit.skipped_test_count() > 0 && unit.failed_test_count() == 0)
        return kSkippedExitCode;
    return rc;
}
