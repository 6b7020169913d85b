// The whole sign-in inside the engine against the service doubles on
// loopback: site lookup on the directory, registration with the gatekeeper,
// session start and sign-in at the queue server, and the sign-out after it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "corvex/servers/testing/ShellNotifications.h"
#include "ctl/InitializationFile.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "corvex/home/HomeConnection.h"
#include "corvex/servers/web/ShellWebAccessCenter.h"
#include "corvex/shell/CorvexShell.h"
#include "testbed/directory/DirectoryDouble.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/gatekeeper/SignatureCheck.h"
#include "testbed/queue/QueueServerDouble.h"

namespace {

ctl::XMLDocument* Request()
{
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", std::uint32_t{1});
    request->SetValue("CON.ID", std::uint32_t{2});
    return request;
}

void SignInAndOut(benchmark::State& state)
{
    // Settings go to a folder of the benchmark's own.
    char folder[] = "/tmp/bench-sign-in-XXXXXX";
    // mkdtemp replaces the X's in place, so the array must be writable; from here on it holds the
    // real path, which the setting and the final removal both use.
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ::setenv("ZARNO_HOME", folder, 1);
    ctl::SecurityCodec::Initialize(1);

    // The start order follows the data: the gatekeeper's scenario needs the queue server's port
    // and the directory's URL, so those two run first.
    testbed::QueueScenario queueScenario;
    queueScenario.site = "Zarno";
    testbed::QueueServerDouble queue(queueScenario);
    queue.Start();
    testbed::DirectoryDouble directory;
    directory.Start();
    testbed::GatekeeperScenario gatekeeperScenario;
    gatekeeperScenario.queuePort = queue.Port();
    gatekeeperScenario.directory1 = directory.BaseUrl();
    testbed::GatekeeperDouble gatekeeper(gatekeeperScenario);
    gatekeeper.Start();
    const std::uint16_t port = gatekeeper.Port();
    // The directory was already running before the gatekeeper had a port, so the address is added
    // to its world afterwards.
    directory.Update([port](testbed::DirectoryWorld& world) { world.SetGatekeeper("127.0.0.1", port); });
    ctl::InitializationFile("Zarno.INI").WriteString("Corvex", "DirectoryURL1", directory.BaseUrl().c_str());

    // Declared before the shell that is given its address, so it is destroyed after the shell.
    servertest::ShellNotifications notifications;
    corvex::CorvexShell shell;
    ShellWebAccessCenter web(shell);
    shell.SetWebAccess(&web);
    shell.SetConnectionFactory([](std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& owner) {
        return static_cast<corvex::ShellConnection*>(new HomeConnection(cxId, conId, owner));
    });
    if (!shell.Start(&notifications)) {
        state.SkipWithError("the shell did not start");
        return;
    }
    // Computed once, outside the timed loop.
    const testbed::Bytes digest = testbed::PasswordDigest("secret");
    for (auto _ : state) {
        auto* request = Request();
        request->SetValue("UID", "alice");
        request->SetValue("PWD", ctl::MemoryBuffer(digest.data(), static_cast<std::uint32_t>(digest.size())));
        request->SetValue("SITE.NAME", "Zarno");
        shell.LogIn(request);
        auto answer = notifications.Next();
        // Starting from a non-zero value makes a missing answer fail the same check as a non-zero
        // RET.VAL.
        std::int32_t result = -1;
        if (answer)
            answer->document->GetValue("RET.VAL", result);
        if (result != 0) {
            state.SkipWithError("the sign-in failed");
            break;
        }
        shell.LogOut(Request());
        // The sign-out's answer has to be taken here, or the next round would read it as its
        // sign-in answer. Only its arrival is checked, not its result.
        if (!notifications.Next()) {
            state.SkipWithError("no sign-out answer");
            break;
        }
    }
    shell.Stop();
    std::filesystem::remove_all(folder);
}

// Wall-clock time, because work done on other threads would not show in this thread's CPU time.
BENCHMARK(SignInAndOut)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
