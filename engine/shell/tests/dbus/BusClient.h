#pragma once

#include <sys/wait.h>
#include <spawn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "corvex/shell/EngineServer.h"
#include "testbed/common/Patience.h"

extern char** environ;

namespace bustest {

inline constexpr const char* Factory = "com.velmora.CorvexAPI.IClassFactory";
inline constexpr const char* Unknown = "com.velmora.CorvexAPI.IUnknown";
inline constexpr const char* Root = "com.velmora.CorvexAPI.ICorvex";
inline constexpr const char* Events = "com.velmora.CorvexAPI._ICorvexEvents";
// Every event of every root object. The engine sends each to the client that
// made the object, so a watcher on a connection of its own asks the bus for
// copies as a monitor; the connection then only receives.
inline const std::string EveryEvent = std::string("type='signal',interface='") + Events + "'";
inline void MonitorEveryEvent(sdbus::IConnection& connection)
{
    auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bus->callMethod("BecomeMonitor")
        .onInterface("org.freedesktop.DBus.Monitoring")
        .withArguments(std::vector<std::string>{EveryEvent}, std::uint32_t{0});
}

// One client of the engine: its own connection to the session bus.
class BusClient {
public:
    // Its calls wait the tests' patience for their answers, not the bus's own
    // default of 25 s: an engine the call starts on a loaded machine may take
    // longer.
    BusClient() : connection_(sdbus::createSessionBusConnection())
    {
        connection_->setMethodCallTimeout(testbed::Patience);
    }

    std::string UniqueName() const { return connection_->getUniqueName(); }
    sdbus::IConnection& Connection() { return *connection_; }

    // The connection's time-out (the patience) bounds the call, unless one is
    // given.
    std::string CreateInstance(const std::string& progId, std::chrono::microseconds timeout = {})
    {
        auto factory = sdbus::createProxy(*connection_, engine_server::BusName, engine_server::RootPath);
        sdbus::ObjectPath path;
        if (timeout.count() > 0)
            factory->callMethod("CreateInstance")
                .onInterface(Factory)
                .withTimeout(timeout)
                .withArguments(progId)
                .storeResultsTo(path);
        else
            factory->callMethod("CreateInstance").onInterface(Factory).withArguments(progId).storeResultsTo(path);
        return path;
    }
    void Release(const std::string& path)
    {
        auto object = sdbus::createProxy(*connection_, engine_server::BusName, path);
        object->callMethod("Release").onInterface(Unknown);
    }
    std::string Version(const std::string& path)
    {
        auto object = sdbus::createProxy(*connection_, engine_server::BusName, path);
        return object->getProperty("Version").onInterface(Root).get<std::string>();
    }
    sdbus::ObjectPath Get(const std::string& path, const std::string& member)
    {
        auto object = sdbus::createProxy(*connection_, engine_server::BusName, path);
        sdbus::ObjectPath result;
        object->callMethod(member).onInterface(Root).storeResultsTo(result);
        return result;
    }

    // The bus daemon itself.
    bool NameHasOwner(const std::string& name)
    {
        bool owned = false;
        Bus()->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
        return owned;
    }
    std::string NameOwner(const std::string& name)
    {
        std::string owner;
        Bus()->callMethod("GetNameOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owner);
        return owner;
    }
    std::uint32_t ProcessOf(const std::string& name)
    {
        std::uint32_t pid = 0;
        Bus()->callMethod("GetConnectionUnixProcessID")
            .onInterface("org.freedesktop.DBus")
            .withArguments(name)
            .storeResultsTo(pid);
        return pid;
    }
    void ReloadConfig() { Bus()->callMethod("ReloadConfig").onInterface("org.freedesktop.DBus"); }
    // Sets variables of the environment the bus starts services in.
    void SetActivationEnvironment(const std::map<std::string, std::string>& variables)
    {
        Bus()->callMethod("UpdateActivationEnvironment").onInterface("org.freedesktop.DBus").withArguments(variables);
    }

private:
    std::unique_ptr<sdbus::IProxy> Bus()
    {
        return sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    }

    std::unique_ptr<sdbus::IConnection> connection_;
};

// Every signal of the event interface on the bus, whatever its path and client.
class EventListener {
public:
    struct Event {
        std::string path;
        std::string member;
        std::int32_t line = 0;  // the line of a conference event
        // A result event's vSucceeded, vErrorCode and vErrorDescription.
        bool succeeded = false;
        std::int32_t code = 0;
        std::string description;
    };

    EventListener() : connection_(sdbus::createSessionBusConnection())
    {
        slot_ = connection_->addMatch(EveryEvent,
                                      [this](sdbus::Message& message) {
                                          std::lock_guard<std::mutex> guard(lock_);
                                          Event event;
                                          event.path = message.getPath();
                                          event.member = message.getMemberName();
                                          if (IsResult(event.member)) {
                                              message >> event.succeeded >> event.code >> event.description;
                                              if (event.member == "OnLogOut") {
                                                  succeeded_ = event.succeeded;
                                                  code_ = event.code;
                                                  description_ = event.description;
                                              }
                                          } else if (event.member.rfind("OnConference", 0) == 0 ||
                                                   event.member == "OnAcceptCall")
                                              message >> event.line;
                                          events_.push_back(std::move(event));
                                          changed_.notify_all();
                                      });
        MonitorEveryEvent(*connection_);
        connection_->enterEventLoopAsync();
    }
    ~EventListener() { connection_->leaveEventLoop(); }

    std::vector<Event> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, testbed::Patience, [&] { return events_.size() >= count; });
        return events_;
    }

    bool succeeded_ = true;
    std::int32_t code_ = 0;
    std::string description_;

private:
    // The events whose arguments are vSucceeded, vErrorCode and vErrorDescription.
    static bool IsResult(const std::string& member)
    {
        for (const char* name : {"OnLogIn", "OnRefreshPublicAddressBook", "OnLogOut", "OnChangeAvailableStatus",
                                 "OnRefreshContactCenterGroups", "OnRefreshInbox", "OnSendMessage", "OnSendMissedCall",
                                 "OnTransferResponse", "OnGlimraStart"})
            if (member == name)
                return true;
        return false;
    }

    std::unique_ptr<sdbus::IConnection> connection_;
    sdbus::Slot slot_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// The bus error name a call fails with, or "" when it succeeds.
inline std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const sdbus::Error& error) {
        return error.getName();
    }
    return {};
}

inline std::string EngineError(const char* name)
{
    return std::string(engine_server::BusName) + ".Error." + name;
}

// Looks at the condition every 50 ms until it holds or the bound passes.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Runs the engine program with the arguments and extra environment; returns its
// process id (the caller waits) or -1.
inline pid_t StartEngine(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> words{CORVEXAPI_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (!extra.count(text.substr(0, text.find('='))))
            variables.push_back(text);
    }
    for (const auto& [name, value] : extra)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, CORVEXAPI_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The exit status of a finished engine, or -1 when it did not end in the bound.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds bound)
{
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bustest
