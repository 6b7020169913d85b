#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "BusClient.h"
#include "ctl/XMLDocument.h"
#include "platform/automation/Server.h"
#include "platform/msgloop/MessageLoop.h"
#include "shell/ClassFactoryObject.h"
#include "shell/CorvexObject.h"
#include "shell/EngineModule.h"

namespace bustest {

// The engine's module and objects served on the test's bus from a thread of
// the test, so that the test can hand notifications to the adapter as the
// engine's workers do.
class EngineOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        engine_ = std::thread([this, &ready] { Serve(ready); });
        ASSERT_EQ(started.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }

    void TearDown() override
    {
        platform::msgloop::PostThreadMessage(engineThread_, platform::msgloop::WM_QUIT, 0, 0);
        engine_.join();
    }

    // On the engine's thread, before it takes the bus name and after it left
    // the bus.
    virtual void BeforeServing() {}
    virtual void AfterServing() {}

    void Serve(std::promise<void>& ready)
    {
        engineThread_ = platform::msgloop::CurrentThreadId();
        platform::automation::Server server(engine_server::BusName, engine_server::RootPath);
        server.Connect();
        server.RegisterClass("CorvexAPI.Corvex", [this](platform::automation::Server& bus) {
            return corvex::CorvexObject::Create(bus, module_);
        });
        auto factory = std::make_unique<corvex::ClassFactoryObject>(server);
        module_.ResetIds();
        BeforeServing();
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
        AfterServing();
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

    static ctl::XMLDocument* Notification(std::uint32_t cxId)
    {
        auto* document = new ctl::XMLDocument;
        document->SetValue("CX.ID", cxId);
        return document;
    }

    static constexpr std::uint32_t kRunOnEngine = platform::msgloop::WM_USER + 0x100;

    corvex::EngineModule module_;
    std::thread engine_;
    std::atomic<platform::msgloop::ThreadId> engineThread_ = 0;
    std::atomic<platform::automation::Server*> server_ = nullptr;
};

}  // namespace bustest
