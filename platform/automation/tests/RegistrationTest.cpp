/*
 * Checks activation files on disk, registration scripts against a store in a temporary folder, and
 * result names against fixed texts. Two tests change where the activation file belongs by way of a
 * guard that sets environment variables and puts the old values back at the end of its scope. The
 * environment is shared by the whole process, so these tests must not run beside others on
 * parallel threads.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/automation/HResult.h"
#include "platform/automation/Registration.h"
#include "testsupport/TempDir.h"

namespace {

namespace automation = platform::automation;

using platform::registry::Root;

TEST(Registration, ActivationFileNamesTheServiceAndItsProgramAndIsRemovedAgain)
{
    const auto path = automation::ActivationFilePath("com.example.Test");
    EXPECT_EQ(path.filename(), "com.example.Test.service");
    EXPECT_EQ(path.parent_path().filename(), "services");

    ASSERT_TRUE(automation::WriteActivationFile("com.example.Test", "/opt/test/bin/Engine"));
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "[D-BUS Service]\nName=com.example.Test\nExec=/opt/test/bin/Engine\n");

    EXPECT_TRUE(automation::RemoveActivationFile("com.example.Test"));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Nothing is left to remove this time, and that still counts as success.
    EXPECT_TRUE(automation::RemoveActivationFile("com.example.Test"));
}

// Sets an environment variable for the scope, or unsets it (nullopt).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        // The old value is copied before the variable changes, since setenv and unsetenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // An empty old_ means the variable did not exist before, so it is unset again instead of being
    // left with an empty text.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

std::string Contents(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Registration, WithoutAHomeTheActivationFileHasNoPlace)
{
    // Both variables must go, because the path falls back to HOME when XDG_DATA_HOME is missing.
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_TRUE(automation::ActivationFilePath("com.example.NoHome").empty());
    EXPECT_FALSE(automation::WriteActivationFile("com.example.NoHome", "/opt/test/bin/Engine"));
    EXPECT_FALSE(automation::RemoveActivationFile("com.example.NoHome"));
}

TEST(Registration, ALinkWhereTheTemporaryGoesIsNeitherFollowedNorKept)
{
    testsupport::TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    const auto path = automation::ActivationFilePath("com.example.Test");
    std::filesystem::create_directories(path.parent_path());
    const auto victim = dir / "victim";
    std::ofstream(victim) << "untouched";
    // The link sits where the writer is expected to put its temporary: the target's path, .tmp-
    // and this process's id. If the writer chose another name, the test would still pass but no
    // longer cover the case.
    const std::filesystem::path planted = path.string() + ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_symlink(victim, planted);

    ASSERT_TRUE(automation::WriteActivationFile("com.example.Test", "/opt/test/bin/Engine"));
    // Text written through the link would have replaced the content here.
    EXPECT_EQ(Contents(victim), "untouched");
    // Moving the link itself into place would have left the activation file a link to the other
    // file.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(Contents(path), "[D-BUS Service]\nName=com.example.Test\nExec=/opt/test/bin/Engine\n");
}

TEST(Registration, ScriptsCreateTheirKeysAndRemoveAllButTheSharedOnes)
{
    testsupport::TempDir dir;
    platform::registry::Store store(dir / "registry");
    // This key belongs to no entry of the script. It would vanish if unregistering deleted the
    // shared CLSID parent, since deleting a key takes everything below it.
    store.CreateKey(Root::ClassesRoot, "CLSID\\{OTHER}");
    const automation::Script script = {
        {"CLSID", std::nullopt, {}, true},
        {"CLSID\\{1234}", "Test Class", {}, false},
        {"CLSID\\{1234}\\LocalServer32", "/opt/engine", {{"AppID", "{APP}"}}, false},
        {"Test.Class", "Test Class", {}, false},
    };
    ASSERT_TRUE(automation::ApplyScript(store, script, false));
    // The lower-case path also shows that the store finds keys without regard to case.
    EXPECT_EQ(store.GetValue(Root::ClassesRoot, "clsid\\{1234}", ""), automation::TextValue("Test Class"));
    EXPECT_EQ(store.GetValue(Root::ClassesRoot, "CLSID\\{1234}\\LocalServer32", "AppID"),
              automation::TextValue("{APP}"));

    // Removal runs from Test.Class up to CLSID, so LocalServer32 goes before its parent {1234},
    // and CLSID itself is passed over.
    ASSERT_TRUE(automation::ApplyScript(store, script, true));
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, "CLSID\\{1234}"));
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, "Test.Class"));
    EXPECT_TRUE(store.KeyExists(Root::ClassesRoot, "CLSID\\{OTHER}"));
    // Removing twice finds nothing left to remove and still succeeds.
    EXPECT_TRUE(automation::ApplyScript(store, script, true));
}

TEST(Registration, FailedResultsBecomeNamedBusErrors)
{
    EXPECT_EQ(automation::ErrorName("com.example.Error.", automation::E_POINTER), "com.example.Error.E_POINTER");
    EXPECT_EQ(automation::HResultName(automation::CLASS_E_CLASSNOTAVAILABLE), "CLASS_E_CLASSNOTAVAILABLE");
    EXPECT_EQ(automation::HResultName(0x80001234), "HRESULT_0x80001234");
}

}  // namespace
