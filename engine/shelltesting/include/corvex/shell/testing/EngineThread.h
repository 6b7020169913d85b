#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/automation/Server.h"
#include "platform/msgloop/MessageLoop.h"
#include "corvex/shell/ClassFactoryObject.h"
#include "corvex/shell/CorvexObject.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/EngineServer.h"
#include "corvex/shell/MediaMixer.h"
#include "testbed/common/Patience.h"

namespace bustest {

// The engine's module and objects served on the session bus from a thread of
// their own, as the engine's main thread serves them, so that a test or a
// benchmark can be the client and can hand notifications to the adapter as
// the engine's workers do.
class EngineThread {
public:
    // Runs on the engine's thread before it takes the bus name (the classes are
    // registered and the cache is open) and after it left the bus.
    using Hook = std::function<void(corvex::EngineModule& module, platform::automation::Server& server)>;

    EngineThread() = default;
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;
    ~EngineThread() { Stop(); }

    // False when the engine did not come up on the bus in time.
    bool Start(Hook before = {}, Hook after = {})
    {
        before_ = std::move(before);
        after_ = std::move(after);
        std::promise<void> ready;
        auto started = ready.get_future();
        engine_ = std::thread([this, &ready] { Serve(ready); });
        return started.wait_for(testbed::Patience) == std::future_status::ready;
    }

    void Stop()
    {
        if (!engine_.joinable())
            return;
        platform::msgloop::PostThreadMessage(engineThread_, platform::msgloop::WM_QUIT, 0, 0);
        engine_.join();
    }

    // Runs the work on the engine's thread once the calls it has taken so far
    // are served, and waits for it.
    void RunOnEngine(const std::function<void()>& work)
    {
        std::packaged_task<void()> task(work);
        auto done = task.get_future();
        platform::msgloop::PostThreadMessage(engineThread_, kRunOnEngine, 0, reinterpret_cast<std::intptr_t>(&task));
        done.wait();
    }

    corvex::EngineModule& Module() { return module_; }
    // The server while the engine serves the bus; null otherwise.
    platform::automation::Server* Server() { return server_.load(); }

private:
    static constexpr std::uint32_t kRunOnEngine = platform::msgloop::WM_USER + 0x100;

    void Serve(std::promise<void>& ready)
    {
        engineThread_ = platform::msgloop::CurrentThreadId();
        platform::automation::Server server(engine_server::BusName, engine_server::RootPath);
        server.Connect();
        server.RegisterClass("CorvexAPI.Corvex", [this](platform::automation::Server& bus) {
            return corvex::CorvexObject::Create(bus, module_);
        });
        server.RegisterClass("CorvexAPI.MediaMixer", &corvex::MediaMixer::Create);
        auto factory = std::make_unique<corvex::ClassFactoryObject>(server);
        module_.ResetIds();
        module_.GetCache().Open();
        if (before_)
            before_(module_, server);
        server.RequestName();
        server_ = &server;
        ready.set_value();
        platform::msgloop::Message message;
        while (platform::msgloop::GetMessage(message)) {
            if (message.window == 0 && message.message == kRunOnEngine)
                (*reinterpret_cast<std::packaged_task<void()>*>(message.lParam))();
            platform::msgloop::DispatchMessage(message);
            server.Refresh();
        }
        server_ = nullptr;
        factory.reset();
        server.Disconnect();
        if (after_)
            after_(module_, server);
        module_.GetCache().Close();
    }

    corvex::EngineModule module_;
    Hook before_;
    Hook after_;
    std::thread engine_;
    std::atomic<platform::msgloop::ThreadId> engineThread_ = 0;
    std::atomic<platform::automation::Server*> server_ = nullptr;
};

}  // namespace bustest
