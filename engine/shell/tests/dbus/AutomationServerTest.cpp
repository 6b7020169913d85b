// The automation server's object lifetimes, served on the test's bus from a
// thread of the test.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "testbed/common/Patience.h"
#include "platform/automation/Object.h"
#include "platform/automation/Server.h"
#include "platform/msgloop/MessageLoop.h"

namespace {

using namespace std::chrono_literals;
using platform::automation::Server;

constexpr const char* kBusName = "com.example.AutomationTest";
constexpr const char* kRoot = "/com/example/AutomationTest";
constexpr const char* kInterface = "com.example.AutomationTest.IUnknown";

// An object whose Release call gives back the client's reference while its
// thread's queue is full, so that nothing can be posted for its deletion. Its
// destructor tells whether it ran inside that call.
class SelfReleasing : public platform::automation::Object {
public:
    SelfReleasing(Server& server, std::promise<bool>& deleted)
        : Object(server, server.MakePath("Test", server.NextSerial())),
          deleted_(deleted),
          bus_(sdbus::createObject(server.Connection(), Path()))
    {
        bus_->registerMethod("Release").onInterface(kInterface).implementedAs([this] {
            serving_ = true;
            while (platform::msgloop::PostMessage(0, platform::msgloop::WM_USER + 77, 0, 0)) {
            }
            Owner().ReleaseFor(*this, Server::Caller(*bus_));
            serving_ = false;
        });
        bus_->finishRegistration();
    }
    ~SelfReleasing() override
    {
        bus_->unregister();
        deleted_.set_value(serving_);
    }

private:
    std::promise<bool>& deleted_;
    std::unique_ptr<sdbus::IObject> bus_;
    bool serving_ = false;
};

TEST(AutomationServer, AnObjectIsNeverDeletedInsideTheCallThatReleasedIt)
{
    auto client = sdbus::createSessionBusConnection();
    client->setMethodCallTimeout(testbed::Patience);
    const std::string clientName = client->getUniqueName();
    std::promise<std::string> ready;
    std::promise<bool> deleted;
    std::atomic<platform::msgloop::ThreadId> serverThread = 0;
    std::thread serving([&] {
        serverThread = platform::msgloop::CurrentThreadId();
        Server server(kBusName, kRoot);
        server.Connect();
        auto* object = new SelfReleasing(server, deleted);
        server.HandOut(*object, clientName);
        server.RequestName();
        ready.set_value(object->Path());
        platform::msgloop::Message message;
        while (platform::msgloop::GetMessage(message)) {
            platform::msgloop::DispatchMessage(message);
            server.Refresh();
        }
        server.Disconnect();
    });
    auto path = ready.get_future();
    ASSERT_EQ(path.wait_for(testbed::Patience), std::future_status::ready);
    auto released = deleted.get_future();

    auto proxy = sdbus::createProxy(*client, kBusName, path.get());
    EXPECT_NO_THROW(proxy->callMethod("Release").onInterface(kInterface));
    ASSERT_EQ(released.wait_for(testbed::Patience), std::future_status::ready);
    EXPECT_FALSE(released.get()) << "deleted while serving the call that released it";

    // The queue takes the message once the loop has worked off the filling.
    while (!platform::msgloop::PostThreadMessage(serverThread, platform::msgloop::WM_QUIT, 0, 0))
        std::this_thread::yield();
    serving.join();
}

}  // namespace
