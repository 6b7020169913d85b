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
#include "shell/EngineServer.h"
#include "shell/MediaMixer.h"

namespace corvex {

using bustest::EventListener;

// The engine's module and objects served on the test's bus from a thread of
// the test, so that the test can hand notifications to the adapter as the
// engine's workers do, and run code on the engine's thread between its calls.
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

    // Runs on the engine's thread once the classes are registered, before the
    // bus name is taken.
    virtual void Prepare(platform::automation::Server&) {}

    void Serve(std::promise<void>& ready)
    {
        engineThread_ = platform::msgloop::CurrentThreadId();
        platform::automation::Server server(engine_server::BusName, engine_server::RootPath);
        server.Connect();
        server.RegisterClass("CorvexAPI.Corvex",
                             [this](platform::automation::Server& bus) { return CorvexObject::Create(bus, module_); });
        server.RegisterClass("CorvexAPI.MediaMixer", &MediaMixer::Create);
        auto factory = std::make_unique<ClassFactoryObject>(server);
        module_.ResetIds();
        module_.GetCache().Open();
        Prepare(server);
        server.RequestName();
        server_ = &server;
        ready.set_value();
        platform::msgloop::Message message;
        while (platform::msgloop::GetMessage(message)) {
            if (message.window == 0 && message.message == RunTask)
                (*reinterpret_cast<std::function<void()>*>(message.lParam))();
            else
                platform::msgloop::DispatchMessage(message);
            server.Refresh();
        }
        server_ = nullptr;
        factory.reset();
        server.Disconnect();
        module_.GetCache().Close();
    }

    // Runs the task on the engine's thread, after everything posted there
    // before, and returns when it has run.
    void OnEngine(const std::function<void()>& task)
    {
        std::promise<void> done;
        std::function<void()> job = [&] {
            task();
            done.set_value();
        };
        platform::msgloop::PostThreadMessage(engineThread_, RunTask, 0, reinterpret_cast<std::intptr_t>(&job));
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }

    void RunOnEngine(const std::function<void()>& code) { OnEngine(code); }

    static ctl::XMLDocument* Notification(std::uint32_t cxId)
    {
        auto* document = new ctl::XMLDocument;
        document->SetValue("CX.ID", cxId);
        return document;
    }

    static constexpr std::uint32_t RunTask = platform::msgloop::WM_USER + 100;

    EngineModule module_;
    std::thread engine_;
    std::atomic<platform::msgloop::ThreadId> engineThread_ = 0;
    std::atomic<platform::automation::Server*> server_ = nullptr;
};

}  // namespace corvex
