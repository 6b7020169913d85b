// Test main shared by every test program: isolates the program's files in a
// temporary home before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/TempDir.h"

namespace testsupport {

namespace {
TempDir* g_home = nullptr;
}

const std::filesystem::path& TestHome() { return g_home->path(); }

}  // namespace testsupport

int main(int argc, char** argv) {
    // Keep the build folder as the place for review output before the working
    // directory matters to anyone.
    if (std::getenv("ZARNO_TEST_OUTPUT") == nullptr) {
        auto out = std::filesystem::path(argv[0]).parent_path() / "test-output";
        ::setenv("ZARNO_TEST_OUTPUT", std::filesystem::absolute(out).c_str(), 1);
    }
    testsupport::TempDir home;
    testsupport::g_home = &home;
    namespace fs = std::filesystem;
    const struct { const char* var; const char* sub; } places[] = {
        {"ZARNO_HOME", "zarno-home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_CACHE_HOME", "cache"},
    };
    for (const auto& p : places) {
        fs::create_directories(home.path() / p.sub);
        ::setenv(p.var, (home.path() / p.sub).c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    testsupport::g_home = nullptr;
    return rc;
}
