// The engine program: registers or unregisters itself, or serves its classes on
// the session bus until it has been idle for five seconds.
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/automation/Server.h"
#include "ctl/ReportCenter.h"
#include "ctl/SynchronizationObject.h"
#include "platform/msgloop/MessageLoop.h"
#include "platform/places/FileText.h"
#include "platform/places/Places.h"
#include "corvex/shell/ClassFactoryObject.h"
#include "corvex/shell/CorvexObject.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/EngineServer.h"
#include "corvex/shell/IdleMonitor.h"
#include "corvex/shell/MediaMixer.h"
#include "corvex/shell/SecuredOptions.h"
#include "corvex/shell/UserData.h"
#include "corvex/log/LogFileDevice.h"
#include "corvex/log/LogInfo.h"
#include "corvex/jobs/ProcessJob.h"
#include "corvex/home/HomeConnection.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/ConferenceManager.h"
#include "corvex/media/MediaExchange.h"
#include "h323/H323EndPoint.h"
#include "corvex/servers/web/ShellWebAccessCenter.h"

namespace {

// The process's global objects, built in this order before main runs and
// destroyed in the reverse order at exit. The log file registers itself with
// the report centre as it is built.
corvex::EngineModule g_Module;
corvex::LogFileDevice g_LogFile;
ctl::ReportCenter g_ReportCenter;
// The shell's access to the directory pages. Built last, so that at exit it
// stops its worker, should that still run, while the log still takes reports.
ShellWebAccessCenter g_WebAccess(g_Module.Shell());

// How long the exit waits for the connections' workers to end: they end as soon
// as their jobs at hand are done, so the bound only keeps a stuck worker from
// holding the process.
constexpr std::uint32_t kWorkersJoinMs = 10000;

void Log(std::int32_t code, const std::string& text)
{
    ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, code, ctl::String(text)));
}

// The engine found idle leaves, unless a client still reaches it: the calls
// the bus has delivered are served first, then the name is given back and
// what the bus routed here before that is served as well. A client whose
// object was made in between keeps the engine, which took its name back
// before it answered.
bool LeaveIdle(platform::automation::Server& server, const std::function<bool()>& stillIdle)
{
    server.Refresh();
    if (!stillIdle())
        return false;
    server.ReleaseName();
    server.Refresh();
    if (stillIdle())
        return true;
    if (server.OwnsName() || server.RequestName())
        return false;
    Log(5100, "CorvexAPI: a client came as the engine left, and another engine has the bus name now.");
    return true;
}

int RunServer()
{
    platform::automation::Server server(engine_server::BusName, engine_server::RootPath);
    corvex::IdleMonitor monitor([&server] { return server.LockCount(); });
    server.SetIdleHandler([&monitor] { monitor.Activity(); });
    server.SetLostHandler([] { platform::msgloop::PostQuitMessage(0); });
    monitor.Start([&server](const std::function<bool()>& stillIdle) { return LeaveIdle(server, stillIdle); });

    try {
        server.Connect();
    } catch (const sdbus::Error& error) {
        Log(5100, std::string("CorvexAPI: no session bus: ") + error.what());
        return 1;
    }
    const std::map<std::string, platform::automation::Server::Creator> makers = {
        {"CorvexAPI.Corvex",
         [](platform::automation::Server& bus) { return corvex::CorvexObject::Create(bus, g_Module); }},
        {"CorvexAPI.SecuredOptions",
         [](platform::automation::Server& bus) { return corvex::SecuredOptions::Create(bus, g_Module); }},
        {"CorvexAPI.MediaMixer", [](platform::automation::Server& bus) { return corvex::MediaMixer::Create(bus); }},
    };
    for (std::size_t i = 0; i < engine_server::ClassCount; ++i) {
        const std::string progId = engine_server::Classes[i].progId;
        const auto& create = makers.at(progId);
        server.RegisterClass(progId, create);
        server.RegisterClass(progId + ".1", create);
    }
    auto factory = std::make_unique<corvex::ClassFactoryObject>(server);
    g_Module.ResetIds();

    // A sign-in's home connection, the conferences' registry and the
    // application-sharing glue behind the shell.
    g_Module.Shell().SetConnectionFactory([](std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& shell) {
        return static_cast<corvex::ShellConnection*>(new HomeConnection(cxId, conId, shell));
    });
    g_Module.Shell().SetSharingParams([](bool allowControl, std::uint32_t bandwidth) {
        return cxa::ApplicationSharing::Instance().SetControlAndBandwidth(allowControl, bandwidth);
    });

    // The directory objects hand out the cache's rows as read-only user data.
    g_Module.SetUserDataReader([](platform::automation::Server& bus, const corvex::Recordset& rows, bool online) {
        return static_cast<platform::automation::Object*>(corvex::UserData::FromRow(bus, rows, online));
    });
    g_Module.Shell().SetWebAccess(&g_WebAccess);
    if (!g_Module.Adapter().IsStarted())
        g_Module.Adapter().Start();
    if (!g_Module.GetCache().IsOpened())
        g_Module.GetCache().Open();

    // Clients reach the engine from here on: the bus holds their calls until
    // the name is taken, and delivers them to the loop below.
    if (!server.RequestName()) {
        Log(5100, "CorvexAPI: another engine owns the bus name.");
        return 1;
    }
    // An engine that the bus started but nobody uses leaves like an idle
    // one, counted from now: however long the start took, the client that
    // made the bus start it has had no chance to call before.
    monitor.Activity();

    platform::msgloop::Message message;
    while (platform::msgloop::GetMessage(message)) {
        platform::msgloop::DispatchMessage(message);
        server.Refresh();
    }

    // A client that comes now gets a new engine from the bus.
    server.RevokeClasses();
    factory.reset();
    server.ReleaseName();
    // The shell lets go of its connections as the adapter stops, the
    // conferences of theirs as they are cleared; their workers are joined
    // before the cache closes and the process's objects go at exit.
    if (g_Module.Adapter().IsStarted())
        g_Module.Adapter().Stop();
    cxa::ConferenceManager::Instance().Clear();
    // The calls end with the process's H.323 endpoint: every call is released,
    // its cleaner stopped and the connections left are cleaned up here, not by
    // the cleaner's thread while the exit destroys what they use.
    if (auto* calls = dynamic_cast<h323::H323EndPoint*>(&MediaExchange::Instance().EndPoint()))
        calls->ShutDown();
    if (!corvex::ProcessJob::JoinAll(kWorkersJoinMs))
        Log(5100, "CorvexAPI: connection workers still run at exit.");
    if (g_Module.GetCache().IsOpened())
        g_Module.GetCache().Close();
    server.Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Connections come and go with worker threads of their own, and glibc
    // gives threads new malloc arenas up to eight a core, none ever returned:
    // over a long session the engine's memory would step up by an arena at a
    // time. A few arenas serve its threads as well. A limit set in the
    // environment is left as it is.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        mallopt(M_ARENA_MAX, 4);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // The settings folder names the programs the engine starts: an earlier
    // folder of the user's that others may write into is made private first.
    platform::places::NarrowOwnFolder(platform::places::WindowsDirectory());
    switch (engine_server::ScanCommandLine(line)) {
    case engine_server::Command::RegServer:
        return engine_server::Register(program);
    case engine_server::Command::UnregServer:
        return engine_server::Unregister();
    case engine_server::Command::Run:
        break;
    }
    return RunServer();
}
