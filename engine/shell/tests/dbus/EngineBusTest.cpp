// Notifications and client lifetimes of the root objects served on the test's bus.
#include <condition_variable>
#include <future>
#include <thread>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "testbed/common/Patience.h"
#include "BusClient.h"
#include "EngineOnBus.h"
#include "corvex/shell/Notifications.h"

namespace corvex {

namespace {

using namespace std::chrono_literals;
using bustest::EngineOnBus;
using bustest::BusClient;
using bustest::EventListener;

// Four notifications go out and two signals come back. The ones that name no living root vanish
// without an error, and they do not stop the delivery of those that follow.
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
    // Fired first but for the second root, so the order of the events checked below follows the
    // order of firing and not the order in which the roots were created.
    module_.Adapter().NotifyLogOut(logOut);
    auto* lost = Notification(99);
    lost->SetValue("MSG.BODY", "nobody");
    module_.Adapter().NotifyAPIMessage(lost);
    // An empty document carries no id at all, a case apart from the unknown id 99 above.
    module_.Adapter().NotifyAPIMessage(new ctl::XMLDocument);
    auto* message = Notification(1);
    message->SetValue("MSG.BODY", "hello");
    // Fired last on purpose: a signal from either of the two strays would come ahead of this one,
    // and the checks on events[1] would fail.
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

TEST_F(EngineOnBus, EventsGoOnlyToTheClientThatMadeTheRoot)
{
    BusClient owner;
    BusClient snooper;
    const std::string ownersRoot = owner.CreateInstance("CorvexAPI.Corvex");
    const std::string snoopersRoot = snooper.CreateInstance("CorvexAPI.Corvex");
    // The snooper listens on the owner's root as well as on its own.
    std::mutex lock;
    // The handler runs on the thread that enterEventLoopAsync starts, so heard is touched only
    // under lock once that loop is running.
    std::condition_variable changed;
    std::vector<std::string> heard;
    const auto record = [&](sdbus::Message& message) {
        std::lock_guard<std::mutex> guard(lock);
        heard.push_back(message.getPath());
        changed.notify_all();
    };
    const std::string rule = std::string("type='signal',interface='") + bustest::Events + "',path='";
    // The returned slots have to be kept, since dropping one removes its match. For the first root
    // the rule ends in path='/com/velmora/CorvexAPI/Corvex/1'.
    auto onOwners = snooper.Connection().addMatch(rule + ownersRoot + "'", record);
    auto onOwn = snooper.Connection().addMatch(rule + snoopersRoot + "'", record);
    snooper.Connection().enterEventLoopAsync();

    // The engine fires the owner's event first: sent to the snooper as well,
    // it would arrive before the snooper's own.
    for (const std::uint32_t id : {1u, 2u}) {
        auto* message = Notification(id);
        message->SetValue("MSG.BODY", "for its own client");
        module_.Adapter().NotifyAPIMessage(message);
    }
    std::unique_lock<std::mutex> guard(lock);
    // The wait ends at the first signal, whichever root sent it. The lock is then held through the
    // comparison, so heard cannot grow meanwhile.
    ASSERT_TRUE(changed.wait_for(guard, testbed::Patience, [&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{snoopersRoot});
    // Unlocked before leaving the loop, which joins its thread: a handler still waiting for the
    // lock would otherwise never finish, and neither would the join.
    guard.unlock();
    snooper.Connection().leaveEventLoop();
}

TEST_F(EngineOnBus, ObjectsOfAClientThatLeavesTheBusAreReleased)
{
    // A root object lives with its conference manager, the manager's sharing
    // object and its options.
    constexpr std::int32_t kObjectsPerRoot = 4;
    BusClient stays;
    const std::string kept = stays.CreateInstance("CorvexAPI.Corvex");
    {
        BusClient leaves;
        leaves.CreateInstance("CorvexAPI.Corvex");
        leaves.CreateInstance("CorvexAPI.Corvex");
        // One root of the client that stays and two of the one that leaves: 3 * 4 = 12.
        EXPECT_EQ(server_.load()->LockCount(), 3 * kObjectsPerRoot);
    }
    // The engine learns of the departure through the bus, some time after the connection closes,
    // so the fall from 12 to 4 is polled for and not checked at once.
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == kObjectsPerRoot; }, testbed::Patience));
    {
        ctl::ScopedLock guard(module_.Lock());
        EXPECT_NE(module_.FindCorvex(1), nullptr);
        EXPECT_EQ(module_.FindCorvex(2), nullptr);
        EXPECT_EQ(module_.FindCorvex(3), nullptr);
    }
    // The last root goes by an explicit release while its client is still connected, the other way
    // for a count to reach 0.
    stays.Release(kept);
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == 0; }, testbed::Patience));
}

TEST_F(EngineOnBus, AnEventForAClientThatLeftTheBusIsDroppedAndTheEngineGoesOn)
{
    BusClient stays;
    ASSERT_EQ(stays.CreateInstance("CorvexAPI.Corvex"), "/com/velmora/CorvexAPI/Corvex/1");
    auto leaving = std::make_unique<BusClient>();
    ASSERT_EQ(leaving->CreateInstance("CorvexAPI.Corvex"), "/com/velmora/CorvexAPI/Corvex/2");
    // Saved now, because the client cannot be asked for its name once it is destroyed.
    const std::string gone = leaving->UniqueName();

    // The engine's thread is held while the client leaves, so that its root
    // object still lives to fire at a client that is no longer there.
    std::promise<void> held, left;
    // A helper thread makes the call, leaving the test's own thread free to drop the client while
    // the engine waits inside the lambda.
    std::thread engine([&] {
        RunOnEngine([&] {
            held.set_value();
            left.get_future().wait();
            auto* message = Notification(2);
            message->SetValue("MSG.BODY", "too late");
            // Found under the module's lock, called without it as the engine's
            // loop does: the call fires a signal, which takes the bus's lock.
            corvex::Corvex* root = nullptr;
            {
                ctl::ScopedLock guard(module_.Lock());
                root = module_.FindCorvex(2);
            }
            root->ProcessWindowMessage(
                {0, static_cast<std::uint32_t>(corvex::Notification::APIMessage), 0, reinterpret_cast<std::intptr_t>(message)});
        });
    });
    held.get_future().wait();
    leaving.reset();
    BusClient watcher;
    // An EXPECT and not an ASSERT: returning here would skip set_value and join, and destroying a
    // thread that is still joinable ends the whole process.
    EXPECT_TRUE(bustest::WaitFor([&] { return !watcher.NameHasOwner(gone); }, testbed::Patience));
    left.set_value();
    engine.join();

    // Created after the late event was fired, to listen for the next one, which shows that the
    // engine still serves the client that stayed.
    EventListener listener;
    auto* message = Notification(1);
    message->SetValue("MSG.BODY", "still here");
    module_.Adapter().NotifyAPIMessage(message);
    const auto events = listener.WaitFor(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, "/com/velmora/CorvexAPI/Corvex/1");
    // Four objects are one root with its three companions, so the departed client's root has gone
    // as well, once the engine was let go.
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == 4; }, testbed::Patience));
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
    // The count is still 1 here, but that lock belongs to the first client. Locks are kept per
    // client, so one that holds none gets an error and cannot take away another's.
    EXPECT_EQ(bustest::ErrorOf([&] {
                  auto proxy = sdbus::createProxy(other.Connection(), engine_server::BusName, engine_server::RootPath);
                  proxy->callMethod("LockServer").onInterface(bustest::Factory).withArguments(false);
              }),
              bustest::EngineError("E_UNEXPECTED"));
    // The proxy works on the client's connection, so it has to go before that connection is moved
    // away and closed.
    factory.reset();
    { BusClient gone = std::move(client); }
    // The lock left over from two locks and one unlock is given back by the departure alone.
    EXPECT_TRUE(bustest::WaitFor([&] { return server_.load()->LockCount() == 0; }, testbed::Patience));
}

}  // namespace

}  // namespace corvex
