#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "testsupport/TempDir.h"

namespace testsupport {

// Runs every test of a program inside one application object of type App
// (QCoreApplication or QApplication) on the offscreen platform, so that no
// display is needed, or, when offscreen is false, on the display the program
// was given (Xvfb for the end-to-end tests). Register it with
// ::testing::AddGlobalTestEnvironment.
template <class App>
class QtTestEnvironment : public ::testing::Environment {
public:
    explicit QtTestEnvironment(const char* programName, bool offscreen = true)
        : name_(programName), offscreen_(offscreen)
    {
    }

    void SetUp() override
    {
        if (offscreen_)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt wants a private runtime folder; keep it inside the test's home.
        const auto runtime = TestHome() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        argv_[0] = const_cast<char*>(name_);
        app_ = std::make_unique<App>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    const char* name_;
    bool offscreen_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<App> app_;
};

}  // namespace testsupport
