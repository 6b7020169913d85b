// The shared library the engine links: its plain-named functions are
// exported, its own copy of the foundation is not.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace {

std::filesystem::path LibraryPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libGlimra.so";
}

TEST(GlimraLibrary, ExportsItsFunctionsAndKeepsItsFoundationPrivate)
{
    const auto path = LibraryPath();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "libGlimra.so is not built beside the tests";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name :
         {"StartLogging", "StopLogging", "ActivateLoggingGroup", "RegisterDisplayInterface", "UnregisterDisplayInterface",
          "_ZN17CaptureConnection17m_HandleGeneratorE", "_ZTV16CaptureInterface", "_ZTV16DisplayInterface"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN3ctl12ReportCenter8DispatchERKNS_6ReportE"), nullptr);

    auto startLogging = reinterpret_cast<bool (*)(const char*)>(dlsym(library, "StartLogging"));
    ASSERT_NE(startLogging, nullptr);
    EXPECT_FALSE(startLogging(nullptr));
    dlclose(library);
}

}  // namespace
