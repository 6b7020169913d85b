// Test main shared by every test program: isolates each test case's files in a
// temporary home of its own before the case runs. The cases of one suite share
// a process, so the home is made anew for every case, as a fresh process would
// see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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

int main(int argc, char** argv) {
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
    return rc;
}
