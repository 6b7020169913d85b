// The engine program as clients meet it: registered, started by the bus, shared,
// and leaving once idle.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testbed/common/Patience.h"
#include "BusClient.h"
#include "corvex/shell/IdleMonitor.h"
#include "testbed/client/ScriptedClient.h"
#include "testbed/common/Patience.h"
#include "platform/automation/Registration.h"

namespace {

using namespace std::chrono_literals;
using bustest::BusClient;

// Where the test's bus daemon looks for activation files.
std::filesystem::path BusDataHome()
{
    const char* home = std::getenv("ZARNO_BUS_HOME");
    return home ? std::filesystem::path(home) / "data" : std::filesystem::path();
}

class EngineProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(BusDataHome().empty()) << "run under with-session-bus";
        ASSERT_EQ(Run({"-RegServer"}), 0);
        BusClient().ReloadConfig();
    }
    // The bus outlives the case: the cases after it (in this process, on this
    // bus) find no activation file and no engine still serving its name.
    void TearDown() override
    {
        if (BusDataHome().empty())
            return;
        EXPECT_EQ(Run({"/UnregServer"}), 0);
        BusClient watcher;
        // An engine the bus starts later is started as usual.
        watcher.SetActivationEnvironment(
            {{"LD_PRELOAD", ""},
             {"ZARNO_HOLD_REQUEST_NAME_MS", ""},
             {"ZARNO_HOLD_RELEASE_NAME_MS", ""},
             {"ZARNO_HOLD_REQUEST_NAME_AGAIN_MS", ""}});
        watcher.ReloadConfig();
        EXPECT_GE(SecondsUntilGone(watcher), 0.0) << "the engine stayed on the bus";
    }

    static int Run(const std::vector<std::string>& arguments)
    {
        const pid_t pid = bustest::StartEngine(arguments, {{"XDG_DATA_HOME", BusDataHome().string()}});
        return pid < 0 ? -1 : bustest::WaitForExit(pid, testbed::Patience);
    }

    // The engines the bus starts from now on hold back a bus-name call (the
    // variable of HoldBusName.cpp says which) for the time given, as on a
    // computer loaded many times over.
    static void HoldInEngines(BusClient& watcher, const std::map<std::string, std::chrono::milliseconds>& holds)
    {
        std::map<std::string, std::string> variables{{"LD_PRELOAD", HOLD_BUS_NAME_LIBRARY}};
        for (const auto& [variable, hold] : holds)
            variables[variable] = std::to_string(hold.count());
        watcher.SetActivationEnvironment(variables);
    }

    // The engine still owns the name and serves the client's root object;
    // released, the engine leaves once idle.
    static void ExpectServedUntilReleased(BusClient& watcher, BusClient& client, const std::string& root,
                                          const std::string& engine)
    {
        ASSERT_TRUE(watcher.NameHasOwner(engine_server::BusName)) << "the engine left with the object it handed out";
        EXPECT_EQ(watcher.NameOwner(engine_server::BusName), engine);
        EXPECT_EQ(client.Version(root), "1.0.0043.0");
        client.Release(root);
        EXPECT_GE(SecondsUntilGone(watcher), 4.0);
    }

    // Seconds from now until the engine has left the bus; negative when it
    // stayed beyond the bound.
    static double SecondsUntilGone(BusClient& watcher)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!bustest::WaitFor([&] { return !watcher.NameHasOwner(engine_server::BusName); }, testbed::Patience))
            return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(EngineProcess, RegServerWritesTheActivationFileAndUnregServerRemovesIt)
{
    const auto file = BusDataHome() / "dbus-1" / "services" / "com.velmora.CorvexAPI.service";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Run({"/UnregServer"}), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Run({"/regserver"}), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    // A path with separators before the token is skipped over.
    EXPECT_EQ(Run({"/opt/x-y/bin", "-UNREGSERVER"}), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(EngineProcess, FoldersThatRegistrationMakesArePrivateWhateverTheUmask)
{
    const auto home = std::filesystem::temp_directory_path() / ("zarno-folders-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    const auto data = home / "data";
    const auto config = home / "config" / "zarno";
    const mode_t kept = ::umask(0);
    const pid_t pid = bustest::StartEngine(
        {"-RegServer"}, {{"XDG_DATA_HOME", data.string()}, {"XDG_CONFIG_HOME", (home / "config").string()},
                         {"ZARNO_HOME", config.string()}});
    ::umask(kept);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(bustest::WaitForExit(pid, testbed::Patience), 0);
    ASSERT_TRUE(std::filesystem::exists(data / "dbus-1" / "services" / "com.velmora.CorvexAPI.service"));
    for (const auto& folder : {home, data, data / "dbus-1", data / "dbus-1" / "services", home / "config", config}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }

    // Folders that exist stay as they are, except the settings folder, which
    // is the user's own and is narrowed.
    ::chmod(config.c_str(), 0777);
    ::chmod((data / "dbus-1").c_str(), 0755);
    const pid_t again = bustest::StartEngine(
        {"-RegServer"}, {{"XDG_DATA_HOME", data.string()}, {"XDG_CONFIG_HOME", (home / "config").string()},
                         {"ZARNO_HOME", config.string()}});
    ASSERT_GT(again, 0);
    ASSERT_EQ(bustest::WaitForExit(again, testbed::Patience), 0);
    const std::pair<std::filesystem::path, mode_t> expected[] = {{config, 0700}, {data / "dbus-1", 0755}};
    for (const auto& [folder, mode] : expected) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, mode) << folder;
    }
    std::filesystem::remove_all(home);
}

TEST_F(EngineProcess, ATokenFollowedByAnotherWordStartsTheServer)
{
    std::filesystem::remove(BusDataHome() / "dbus-1" / "services" / "com.velmora.CorvexAPI.service");
    const pid_t pid = bustest::StartEngine({"-RegServer", "now"}, {{"XDG_DATA_HOME", BusDataHome().string()}});
    ASSERT_GT(pid, 0);
    BusClient watcher;
    EXPECT_TRUE(bustest::WaitFor([&] { return watcher.NameHasOwner(engine_server::BusName); }, testbed::Patience));
    EXPECT_FALSE(std::filesystem::exists(BusDataHome() / "dbus-1" / "services" / "com.velmora.CorvexAPI.service"));
    // Nobody uses it: it leaves like an idle engine.
    EXPECT_EQ(bustest::WaitForExit(pid, testbed::Patience), 0);
}

TEST_F(EngineProcess, TwoClientsShareOneActivatedEngineWhichLeavesAfterTheLastRelease)
{
    BusClient watcher;
    EXPECT_FALSE(watcher.NameHasOwner(engine_server::BusName));
    BusClient first;
    BusClient second;
    EXPECT_EQ(first.CreateInstance("CorvexAPI.Corvex"), "/com/velmora/CorvexAPI/Corvex/1");
    const std::string engine = watcher.NameOwner(engine_server::BusName);
    EXPECT_NE(watcher.ProcessOf(engine), static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(second.CreateInstance("CorvexAPI.Corvex.1"), "/com/velmora/CorvexAPI/Corvex/2");
    EXPECT_EQ(watcher.NameOwner(engine_server::BusName), engine);
    EXPECT_EQ(second.Version("/com/velmora/CorvexAPI/Corvex/2"), "1.0.0043.0");
    // The sign-in options are the other class a client makes.
    EXPECT_EQ(second.CreateInstance("CorvexAPI.SecuredOptions"), "/com/velmora/CorvexAPI/SecuredOptions/3");
    second.Release("/com/velmora/CorvexAPI/SecuredOptions/3");

    first.Release("/com/velmora/CorvexAPI/Corvex/1");
    second.Release("/com/velmora/CorvexAPI/Corvex/2");
    const double gone = SecondsUntilGone(watcher);
    EXPECT_GE(gone, 4.0);
    EXPECT_LE(gone, 15.0);
}

// A start slower than the idle time (the engine's bus name held back 7 s, as
// on a computer loaded many times over): the client whose call made the bus
// start the engine gets its root object, and the same engine serves it past
// another idle time, until it is released.
TEST_F(EngineProcess, AStartSlowerThanTheIdleTimeKeepsServingTheFirstObject)
{
    constexpr std::chrono::milliseconds hold = 7s;
    BusClient watcher;
    HoldInEngines(watcher, {{"ZARNO_HOLD_REQUEST_NAME_MS", hold}});
    BusClient client;
    const auto asked = std::chrono::steady_clock::now();
    const std::string root = client.CreateInstance("CorvexAPI.Corvex", testbed::Patience);
    ASSERT_EQ(root, "/com/velmora/CorvexAPI/Corvex/1");
    ASSERT_GE(std::chrono::steady_clock::now() - asked, hold) << "the engine's bus name was not held back";
    const std::string engine = watcher.NameOwner(engine_server::BusName);

    std::this_thread::sleep_for(std::chrono::milliseconds(corvex::IdleMonitor::IdleTimeMs) + 1s);
    ExpectServedUntilReleased(watcher, client, root, engine);
}

// A client that calls while the idle engine gives its name back (the
// give-back held 3 s) gets its object from that engine, which takes its name
// back and stays for it.
TEST_F(EngineProcess, AClientThatCallsAsTheIdleEngineLeavesKeepsTheEngine)
{
    constexpr std::chrono::milliseconds hold = 3s;
    BusClient watcher;
    // Taking the name back is slow too: the client's object is answered only
    // once the engine has its name again.
    HoldInEngines(watcher, {{"ZARNO_HOLD_RELEASE_NAME_MS", hold}, {"ZARNO_HOLD_REQUEST_NAME_AGAIN_MS", 2s}});
    BusClient first;
    first.Release(first.CreateInstance("CorvexAPI.Corvex"));
    const auto released = std::chrono::steady_clock::now();
    const std::string engine = watcher.NameOwner(engine_server::BusName);

    // In the middle of the give-back, if the engine found itself idle on
    // time; a call that comes before it is served as any other.
    std::this_thread::sleep_until(released + std::chrono::milliseconds(corvex::IdleMonitor::IdleTimeMs) + hold / 2);
    BusClient second;
    const std::string root = second.CreateInstance("CorvexAPI.Corvex", testbed::Patience);
    EXPECT_EQ(root, "/com/velmora/CorvexAPI/Corvex/2");
    ExpectServedUntilReleased(watcher, second, root, engine);
}

TEST_F(EngineProcess, AClientThatVanishesReleasesItsObjectsAndTheEngineLeaves)
{
    BusClient watcher;
    {
        BusClient client;
        EXPECT_EQ(client.CreateInstance("CorvexAPI.Corvex"), "/com/velmora/CorvexAPI/Corvex/1");
    }
    const double gone = SecondsUntilGone(watcher);
    EXPECT_GE(gone, 4.0);
    EXPECT_LE(gone, 15.0);
}

TEST_F(EngineProcess, AStaleClientHearsNothingOfTheNextEnginesClientOnItsOldPath)
{
    testbed::ScriptedClient stale;
    ASSERT_EQ(stale.RootPath(), "/com/velmora/CorvexAPI/Corvex/1");
    BusClient watcher;
    const pid_t first = static_cast<pid_t>(watcher.ProcessOf(watcher.NameOwner(engine_server::BusName)));
    ::kill(first, SIGKILL);
    ASSERT_TRUE(bustest::WaitFor([&] { return !watcher.NameHasOwner(engine_server::BusName); }, testbed::Patience));

    // The bus starts a new engine, whose first root takes the old path.
    testbed::ScriptedClient fresh;
    ASSERT_EQ(fresh.RootPath(), "/com/velmora/CorvexAPI/Corvex/1");
    fresh.SignOut();
    ASSERT_TRUE(fresh.Expect("OnLogOut"));
    // The stale client's next event is its own new root's.
    stale.Reconnect();
    stale.SignOut();
    const auto own = stale.Expect("OnLogOut");
    ASSERT_TRUE(own) << (stale.Events().empty() ? "none" : stale.Events().front().path);
    EXPECT_EQ(own->path, stale.RootPath());
}

TEST_F(EngineProcess, BadCallsGetTheirErrors)
{
    BusClient owner;
    BusClient stranger;
    const std::string path = owner.CreateInstance("CorvexAPI.Corvex");
    EXPECT_EQ(bustest::ErrorOf([&] { stranger.CreateInstance("CorvexAPI.Nothing"); }),
              bustest::EngineError("CLASS_E_CLASSNOTAVAILABLE"));
    // Only the holder may use or release its object.
    EXPECT_EQ(bustest::ErrorOf([&] { stranger.Release(path); }), bustest::EngineError("E_ACCESSDENIED"));
    EXPECT_EQ(bustest::ErrorOf([&] { stranger.Get(path, "Inbox"); }), bustest::EngineError("E_ACCESSDENIED"));
    EXPECT_EQ(bustest::ErrorOf([&] { owner.Get(path, "Inbox"); }), "");
    EXPECT_EQ(bustest::ErrorOf([&] { owner.Version("/com/velmora/CorvexAPI/Corvex/77"); }),
              "org.freedesktop.DBus.Error.UnknownObject");
    owner.Release(path);
    const std::string released = bustest::ErrorOf([&] { owner.Release(path); });
    EXPECT_TRUE(released == "org.freedesktop.DBus.Error.UnknownObject" ||
                released == bustest::EngineError("RPC_E_DISCONNECTED"))
        << released;
}

}  // namespace
