#pragma once

// The engine's module and objects served on the test's bus from a thread of
// the test, so that the test can hand notifications to the adapter as the
// engine's workers do, and run code on the engine's thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BusClient.h"
#include "ctl/XMLDocument.h"
#include "platform/automation/Server.h"
#include "platform/msgloop/MessageLoop.h"
#include "platform/msgloop/Window.h"
#include "shell/ClassFactoryObject.h"
#include "shell/CorvexObject.h"
#include "shell/EngineModule.h"
#include "shell/MediaMixer.h"

namespace corvex {

class EngineOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        std::promise<void> ready;
        auto started = ready.get_future();
        engine_ = std::thread([this, &ready] { Serve(ready); });
        ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
    }

    void TearDown() override
    {
        platform::msgloop::PostThreadMessage(engineThread_, platform::msgloop::WM_QUIT, 0, 0);
        engine_.join();
    }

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
        // Runs the tasks of RunOnEngine.
        platform::msgloop::Window tasks([](const platform::msgloop::Message& message) -> std::intptr_t {
            (*reinterpret_cast<std::packaged_task<void()>*>(message.lParam))();
            return 0;
        });
        tasks_ = tasks.handle();
        server.RequestName();
        server_ = &server;
        ready.set_value();
        platform::msgloop::Message message;
        while (platform::msgloop::GetMessage(message)) {
            platform::msgloop::DispatchMessage(message);
            server.Refresh();
        }
        server_ = nullptr;
        factory.reset();
        server.Disconnect();
        module_.GetCache().Close();
    }

    // Runs the code on the engine's thread and waits until it has run.
    void RunOnEngine(std::function<void()> code)
    {
        std::packaged_task<void()> task(std::move(code));
        auto done = task.get_future();
        ASSERT_TRUE(platform::msgloop::PostMessage(tasks_, platform::msgloop::WM_USER + 1, 0,
                                                   reinterpret_cast<std::intptr_t>(&task)));
        done.get();
    }

    static ctl::XMLDocument* Notification(std::uint32_t cxId)
    {
        auto* document = new ctl::XMLDocument;
        document->SetValue("CX.ID", cxId);
        return document;
    }

    EngineModule module_;
    std::thread engine_;
    std::atomic<platform::msgloop::ThreadId> engineThread_ = 0;
    std::atomic<platform::msgloop::WindowHandle> tasks_ = 0;
    std::atomic<platform::automation::Server*> server_ = nullptr;
};

// Every signal of the event interface on the bus, whatever its path.
class EventListener {
public:
    struct Event {
        std::string path;
        std::string member;
        std::int32_t line = 0;  // the line of a conference event
    };

    EventListener() : connection_(sdbus::createSessionBusConnection())
    {
        slot_ = connection_->addMatch(std::string("type='signal',interface='") + bustest::Events + "'",
                                      [this](sdbus::Message& message) {
                                          std::lock_guard<std::mutex> guard(lock_);
                                          Event event{message.getPath(), message.getMemberName()};
                                          if (event.member == "OnLogOut")
                                              message >> succeeded_ >> code_ >> description_;
                                          else if (event.member.rfind("OnConference", 0) == 0 ||
                                                   event.member == "OnAcceptCall")
                                              message >> event.line;
                                          events_.push_back(std::move(event));
                                          changed_.notify_all();
                                      });
        connection_->enterEventLoopAsync();
    }
    ~EventListener() { connection_->leaveEventLoop(); }

    std::vector<Event> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return events_;
    }

    bool succeeded_ = true;
    std::int32_t code_ = 0;
    std::string description_;

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    sdbus::Slot slot_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace corvex
