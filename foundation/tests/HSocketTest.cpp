/*
 * Runs sockets over real loopback connections, with their events delivered as messages to the
 * calling thread's loop. Listen and Connect only start things; handlers run when PumpUntil, or a
 * test itself, dispatches the queued messages. A test therefore waits by pumping until a channel's
 * records or received text show the expected state. The sockets share one window, made for the
 * first of them and destroyed with the last, so a socket left open in one test would affect the
 * next.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PlainSocket.h"
#include "ProbeChannel.h"
#include "ReportLog.h"
#include "ctl/HSocket.h"
#include "ctl/SocketError.h"
#include "ctl/SocketWnd.h"
#include "platform/msgloop/MessageLoop.h"

namespace {

// Port 0 lets the system choose a free port. Listen writes the chosen one back into localPort,
// which clients then connect to.
ctl::SOCKET_INFO WindowTcp(std::uint16_t port = 0)
{
    return LoopbackTcp(port, ctl::SOCKET_INFO::WindowNotified);
}

// Runs the calling thread's message loop until the condition holds (the tests'
// patience at most).
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
    platform::msgloop::Message message;
    while (!done()) {
        // Checked on each pass, also while messages keep coming, so a queue that never empties
        // cannot hold the test beyond its deadline.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (platform::msgloop::PeekMessage(message)) {
            platform::msgloop::DispatchMessage(message);
            // Goes back to the condition after each single message, so no more is dispatched than
            // the condition needs.
            continue;
        }
        // With the queue empty, sleeps until a message arrives, but for 50 ms at most, so that the
        // condition and the deadline are looked at again.
        pollfd queue{platform::msgloop::QueueFd(), POLLIN, 0};
        ::poll(&queue, 1, 50);
    }
    return true;
}

std::size_t Count(ProbeChannel& channel, char event)
{
    std::size_t count = 0;
    for (const auto& record : channel.Records())
        count += record.event == event ? 1 : 0;
    return count;
}

TEST(HSocket, EchoRunsEveryHandlerOnTheWindowThread)
{
    const auto windowThread = std::this_thread::get_id();
    bool everyHandlerHere = true;
    // One call on another thread turns the flag false for good, because each later result is
    // combined with it.
    const auto here = [&] { everyHandlerHere = everyHandlerHere && std::this_thread::get_id() == windowThread; };

    // Declared before listener and so destroyed after it, since the accept handler adds to this
    // vector. Holding pointers keeps each channel at its address when the vector grows.
    std::vector<std::unique_ptr<ProbeChannel>> accepted;
    ProbeChannel listener;
    listener.onAccept = [&](ProbeChannel& self, std::int32_t) {
        here();
        auto channel = std::make_unique<ProbeChannel>();
        // Set before Accept, so the handler is in place when the first data of the connection is
        // announced.
        channel->onReceive = [&](ProbeChannel& echo, std::int32_t) {
            here();
            echo.Take();
            echo.SendAll(echo.Received());
        };
        ASSERT_TRUE(self.Accept(*channel));
        accepted.push_back(std::move(channel));
    };
    ctl::SOCKET_INFO listen = WindowTcp();
    listener.Listen(listen);
    ASSERT_NE(listen.localPort, 0);

    ProbeChannel client;
    client.onConnect = [&](ProbeChannel& self, std::int32_t) {
        here();
        char area[8];
        EXPECT_EQ(self.Receive(area, sizeof area, nullptr), 0);  // nothing waiting: 0, no throw
        self.SendAll("ping");
    };
    client.onReceive = [&](ProbeChannel& self, std::int32_t) {
        here();
        self.Take();
    };
    ctl::SOCKET_INFO connect = WindowTcp(listen.localPort);
    // A return of 0 does not mean connected. The outcome comes later through the connect handler,
    // once the loop runs.
    EXPECT_EQ(client.Connect(connect), 0);
    ASSERT_TRUE(PumpUntil([&] { return client.Received() == "ping"; }));
    EXPECT_TRUE(everyHandlerHere);
    EXPECT_EQ(Count(client, 'C'), 1u);
    EXPECT_EQ(client.Records().front().error, 0);
    ASSERT_EQ(accepted.size(), 1u);
    const auto& description = dynamic_cast<const ctl::SOCKET_INFO&>(*accepted[0]->description);
    EXPECT_EQ(description.accepted, 1);
    EXPECT_EQ(description.address, "127.0.0.1");
}

TEST(HSocket, AThrowingHandlerIsReportedAndItsConnectionEnded)
{
    ReportLog reports;
    PlainSocket server(true);
    ProbeChannel client;
    client.onReceive = [](ProbeChannel&, std::int32_t) { throw std::runtime_error("unreadable"); };
    ctl::SOCKET_INFO connect = WindowTcp(server.port);
    client.Connect(connect);
    // Once the client has seen its connect event, the connection is waiting at the server, so the
    // blocking accept below returns at once.
    ASSERT_TRUE(PumpUntil([&] { return Count(client, 'C') == 1; }));
    const int peer = ::accept(server.fd, nullptr, nullptr);
    ASSERT_EQ(::send(peer, "data", 4, 0), 4);

    const std::string report = "Socket handler OnReceive ended by an exception: unreadable";
    // The exception does not come out of DispatchMessage into the test. It is caught on the way
    // and turned into a report that names the handler and carries the exception's text.
    ASSERT_TRUE(PumpUntil([&] { return !reports.Matching(report).empty(); }));
    char byte = 0;
    // recv gives 0 for an orderly end of the connection; a reset would give -1 and fail the test.
    EXPECT_EQ(::recv(peer, &byte, 1, 0), 0) << "the peer sees the connection end";
    ::close(peer);
}

TEST(HSocket, ConnectToAClosedPortReportsRefusalThroughTheLoop)
{
    PlainSocket closed(false);
    ProbeChannel client;
    ctl::SOCKET_INFO connect = WindowTcp(closed.port);
    // The refusal is not taken from this call. It arrives as the error of the connect event, under
    // its Winsock number instead of the system's errno.
    client.Connect(connect);
    ASSERT_TRUE(PumpUntil([&] { return Count(client, 'C') == 1; }));
    EXPECT_EQ(client.Records().front().error, ctl::WSAECONNREFUSED);
}

TEST(HSocket, AQueuedReadOfAClosedSocketRunsNoHandler)
{
    // A second socket keeps the window alive across the close.
    ProbeChannel keeper;
    ctl::SOCKET_INFO keep = WindowTcp();
    keeper.Listen(keep);

    PlainSocket server(true);
    // Held by pointer so that the socket can be closed at an exact moment, between taking its
    // message out of the queue and dispatching it.
    auto client = std::make_unique<ProbeChannel>();
    bool received = false;
    client->onReceive = [&](ProbeChannel&, std::int32_t) { received = true; };
    ctl::SOCKET_INFO connect = WindowTcp(server.port);
    client->Connect(connect);
    ASSERT_TRUE(PumpUntil([&] { return Count(*client, 'C') == 1; }));
    const int peer = ::accept(server.fd, nullptr, nullptr);
    ASSERT_EQ(::send(peer, "data", 4, 0), 4);

    // Take the read notification out of the queue without handling it yet.
    platform::msgloop::Message message;
    const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
    const auto isRead = [&] {
        // The low 16 bits of lParam carry the event, and 1 there means reading.
        return message.message == ctl::SocketWnd::SocketEventMessage && (message.lParam & 0xFFFF) == 1;
    };
    while (std::chrono::steady_clock::now() < deadline) {
        if (!platform::msgloop::PeekMessage(message)) {
            ::usleep(1000);
            continue;
        }
        if (isRead())
            break;
        platform::msgloop::DispatchMessage(message);  // the write event that followed the connect
    }
    // The loop above also ends at the deadline, so this tells a read notification in hand from a
    // time-out.
    ASSERT_TRUE(isRead());

    client.reset();  // closes the socket
    // The message now names a socket that is gone, while the window still exists thanks to keeper.
    // The window has to drop it without calling into the destroyed channel.
    platform::msgloop::DispatchMessage(message);
    // Drains what is left in the queue: the condition itself dispatches a message on each call and
    // holds once there is none, so a late notification would also set received.
    PumpUntil([] {
        platform::msgloop::Message rest;
        if (!platform::msgloop::PeekMessage(rest))
            return true;
        platform::msgloop::DispatchMessage(rest);
        return false;
    });
    EXPECT_FALSE(received);
    ::close(peer);
}

TEST(HSocket, TheLastCloseDestroysTheWindowAndTheNextSocketMakesANewOne)
{
    auto& window = ctl::SocketWnd::Instance();
    // Holds only if the earlier tests in this process closed all their sockets, as the window
    // object is shared.
    EXPECT_EQ(window.Window(), 0u);
    auto first = std::make_unique<ProbeChannel>();
    ctl::SOCKET_INFO one = WindowTcp();
    first->Listen(one);
    const auto firstWindow = window.Window();
    EXPECT_NE(firstWindow, 0u);
    first.reset();
    EXPECT_EQ(window.Window(), 0u);

    ProbeChannel second;
    ctl::SOCKET_INFO two = WindowTcp();
    second.Listen(two);
    EXPECT_NE(window.Window(), 0u);
    // The new window also has a new handle, so a message still addressed to the old one cannot
    // reach it.
    EXPECT_NE(window.Window(), firstWindow);
}

}  // namespace
