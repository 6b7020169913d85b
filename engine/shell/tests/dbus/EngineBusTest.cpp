// The root objects on the test's bus, reached by notifications as the
// engine's workers deliver them.
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "BusClient.h"
#include "EngineOnBus.h"
#include "platform/automation/Server.h"
#include "ctl/XMLDocument.h"
#include "platform/msgloop/MessageLoop.h"
#include "shell/ClassFactoryObject.h"
#include "shell/CorvexObject.h"
#include "shell/EngineModule.h"

namespace corvex {

namespace {

using namespace std::chrono_literals;
using bustest::BusClient;
using bustest::EngineOnBus;

// Every signal of the event interface on the bus, whatever its path.
class EventListener {
public:
    struct Event {
        std::string path;
        std::string member;
    };

    EventListener() : connection_(sdbus::createSessionBusConnection())
    {
        slot_ = connection_->addMatch(std::string("type='signal',interface='") + bustest::Events + "'",
                                      [this](sdbus::Message& message) {
                                          std::lock_guard<std::mutex> guard(lock_);
                                          events_.push_back({message.getPath(), message.getMemberName()});
                                          if (message.getMemberName() == std::string("OnLogOut"))
                                              message >> succeeded_ >> code_ >> description_;
                                          changed_.notify_all();
                                      });
        connection_->enterEventLoopAsync();
    }
    ~EventListener() { connection_->leaveEventLoop(); }

    std::vector<Event> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, 10s, [&] { return events_.size() >= count; });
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

TEST_F(EngineOnBus, ANotificationReachesOnlyTheObjectItsIdNames)
{
    EventListener listener;
    BusClient first;
    BusClient second;
    ASSERT_EQ(first.CreateInstance("CorvexAPI.Corvex"), "/com/velmora/CorvexAPI/Corvex/1");
    ASSERT_EQ(second.CreateInstance("CorvexAPI.Corvex"), "/com/velmora/CorvexAPI/Corvex/2");

    // From another thread, as the workers deliver them.
    auto* logOut = Notification(2);
    logOut->SetValue("RET.VAL", std::int32_t{8});
    logOut->SetValue("RET.DESC", "Request can not be processed if not logged in.");
    module_.Adapter().NotifyLogOut(logOut);
    auto* lost = Notification(99);
    lost->SetValue("MSG.BODY", "nobody");
    module_.Adapter().NotifyAPIMessage(lost);
    module_.Adapter().NotifyAPIMessage(new ctl::XMLDocument);
    auto* message = Notification(1);
    message->SetValue("MSG.BODY", "hello");
    module_.Adapter().NotifyAPIMessage(message);

    const auto events = listener.WaitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].path, "/com/velmora/CorvexAPI/Corvex/2");
    EXPECT_EQ(events[0].member, "OnLogOut");
    EXPECT_FALSE(listener.succeeded_);
    EXPECT_EQ(listener.code_, 8);
    EXPECT_EQ(listener.description_, "Request can not be processed if not logged in.");
    EXPECT_EQ(events[1].path, "/com/velmora/CorvexAPI/Corvex/1");
    EXPECT_EQ(events[1].member, "OnAPIMessage");
}

TEST_F(EngineOnBus, ObjectsOfAClientThatLeavesTheBusAreReleased)
{
    BusClient stays;
    const std::string kept = stays.CreateInstance("CorvexAPI.Corvex");
    {
        BusClient leaves;
        leaves.CreateInstance("CorvexAPI.Corvex");
        leaves.CreateInstance("CorvexAPI.Corvex");
        EXPECT_EQ(server_.load()->LockCount(), 3);
    }
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == 1; }, 10s));
    {
        ctl::ScopedLock guard(module_.Lock());
        EXPECT_NE(module_.FindCorvex(1), nullptr);
        EXPECT_EQ(module_.FindCorvex(2), nullptr);
        EXPECT_EQ(module_.FindCorvex(3), nullptr);
    }
    stays.Release(kept);
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == 0; }, 10s));
}

TEST_F(EngineOnBus, FactoryLocksCountUntilUnlockedOrTheClientLeaves)
{
    BusClient client;
    auto factory = sdbus::createProxy(client.Connection(), engine_server::BusName, engine_server::RootPath);
    factory->callMethod("LockServer").onInterface(bustest::Factory).withArguments(true);
    factory->callMethod("LockServer").onInterface(bustest::Factory).withArguments(true);
    EXPECT_EQ(server_.load()->LockCount(), 2);
    factory->callMethod("LockServer").onInterface(bustest::Factory).withArguments(false);
    EXPECT_EQ(server_.load()->LockCount(), 1);
    BusClient other;
    EXPECT_EQ(bustest::ErrorOf([&] {
                  auto proxy = sdbus::createProxy(other.Connection(), engine_server::BusName, engine_server::RootPath);
                  proxy->callMethod("LockServer").onInterface(bustest::Factory).withArguments(false);
              }),
              bustest::EngineError("E_UNEXPECTED"));
    factory.reset();
    { BusClient gone = std::move(client); }
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == 0; }, 10s));
}

}  // namespace

}  // namespace corvex
