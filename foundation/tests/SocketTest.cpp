#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "PlainSocket.h"
#include "ProbeChannel.h"
#include "ReportLog.h"
#include "WaitBlocked.h"
#include "ctl/Network.h"
#include "ctl/NetworkException.h"
#include "ctl/SocketError.h"
#include "ctl/Socket.h"
#include "ctl/SocketRoster.h"
#include "testsupport/Mutex.h"

namespace {

ctl::SOCKET_INFO Tcp(std::uint16_t port = 0)
{
    return LoopbackTcp(port, ctl::SOCKET_INFO::Overlapped);
}

// A listening channel on a free loopback port that accepts every connection
// into a channel of its own; each accepted channel runs the handler set up by
// `prepare` (by default it echoes what it receives).
class LoopbackListener {
public:
    explicit LoopbackListener(std::function<void(ProbeChannel&)> prepare = EchoBack) : prepare_(std::move(prepare))
    {
        listener_.onAccept = [this](ProbeChannel& listener, std::int32_t) {
            auto accepted = std::make_unique<ProbeChannel>();
            prepare_(*accepted);
            std::lock_guard<std::mutex> lock(lock_);
            if (listener.Accept(*accepted))
                accepted_.push_back(std::move(accepted));
        };
        ctl::SOCKET_INFO info = Tcp();
        listener_.Listen(info);
        port = info.localPort;
    }
    ~LoopbackListener() { listener_.Close(); }

    static void EchoBack(ProbeChannel& channel)
    {
        channel.onReceive = [](ProbeChannel& self, std::int32_t) {
            char area[4096];
            for (std::int32_t got; (got = self.Receive(area, sizeof area, &self.io)) > 0;)
                self.SendAll(std::string(area, static_cast<std::size_t>(got)));
        };
    }

    ProbeChannel* Accepted(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(lock_);
        return index < accepted_.size() ? accepted_[index].get() : nullptr;
    }
    ctl::SocketReadiness& Readiness() { return dynamic_cast<ctl::Socket&>(*listener_.socket).readiness; }
    std::int32_t SocketId() const { return listener_.socketId; }
    // How often the listener has heard of connections, taken or not.
    std::size_t AcceptEvents()
    {
        std::size_t count = 0;
        for (const auto& record : listener_.Records())
            count += record.event == 'A' ? 1 : 0;
        return count;
    }
    std::size_t AcceptedCount()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return accepted_.size();
    }
    bool WaitAccepted(std::size_t count)
    {
        return listener_.WaitUntil([&](ProbeChannel& self) { return self.CountLocked('A') >= count && AcceptedCount() >= count; });
    }

    std::uint16_t port = 0;

private:
    std::function<void(ProbeChannel&)> prepare_;
    testsupport::Mutex lock_;
    std::vector<std::unique_ptr<ProbeChannel>> accepted_;
    ProbeChannel listener_;
};

// A plain blocking client, connected to the loopback port (the kernel
// completes the connection before anyone accepts it).
std::unique_ptr<PlainSocket> PeerConnectedTo(std::uint16_t port)
{
    auto peer = std::make_unique<PlainSocket>(false);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(peer->fd, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    return peer;
}

void ConnectCollecting(ProbeChannel& client, std::uint16_t port)
{
    client.onReceive = [](ProbeChannel& self, std::int32_t) { self.Take(); };
    ctl::SOCKET_INFO info = Tcp(port);
    EXPECT_EQ(client.Connect(info), 0);
}

TEST(Socket, EchoesOverLoopbackWithConnectReportedOnceAndFirst)
{
    LoopbackListener server;
    ProbeChannel client;
    ConnectCollecting(client, server.port);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));

    std::string message;
    for (int i = 0; i < 5000; ++i)
        message += static_cast<char>('a' + i % 26);
    client.SendAll(message);
    ASSERT_TRUE(client.WaitUntil([&](ProbeChannel& c) { return c.ReceivedLocked().size() >= message.size(); }));
    EXPECT_EQ(client.Received(), message);

    const auto records = client.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().event, 'C');
    EXPECT_EQ(records.front().error, 0);
    std::size_t connects = 0;
    for (const auto& record : records) {
        connects += record.event == 'C' ? 1 : 0;
        EXPECT_EQ(record.error, 0) << record.event;
        EXPECT_NE(record.event, 'X');
    }
    EXPECT_EQ(connects, 1u);
}

TEST(Socket, AcceptedDescriptionNamesThePeerAndTheListeningPort)
{
    LoopbackListener server;
    ProbeChannel client;
    ConnectCollecting(client, server.port);
    ASSERT_TRUE(server.WaitAccepted(1));
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));

    const auto& accepted = dynamic_cast<const ctl::SOCKET_INFO&>(*server.Accepted(0)->description);
    const auto& connected = dynamic_cast<const ctl::SOCKET_INFO&>(*client.description);
    EXPECT_EQ(accepted.accepted, 1);
    EXPECT_EQ(accepted.address, "127.0.0.1");
    EXPECT_EQ(accepted.localPort, server.port);
    EXPECT_EQ(accepted.kind, ctl::SOCKET_INFO::Overlapped);
    EXPECT_EQ(connected.accepted, 0);

    // The peer's port, in host order, is the client's own local port.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(dynamic_cast<ctl::Socket&>(*client.socket).handle, reinterpret_cast<sockaddr*>(&local),
                            &length), 0);
    EXPECT_EQ(accepted.port, ntohs(local.sin_port));
}

TEST(Socket, ConnectToAClosedPortReportsRefusalExactlyOnce)
{
    // A port held by a socket that does not listen: connecting is refused.
    PlainSocket holder(false);
    ProbeChannel client;
    ctl::SOCKET_INFO info = Tcp(holder.port);
    client.Connect(info);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') >= 1; }));
    client.Close();  // no event can follow a close
    const auto records = client.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, 'C');
    EXPECT_EQ(records[0].error, ctl::WSAECONNREFUSED);
}

TEST(Socket, AConnectThatFailsAtOnceIsStillReportedThroughOnConnect)
{
    ProbeChannel client;
    ctl::SOCKET_INFO info = Tcp(9);
    info.family = 12345;  // no such address family: the socket cannot even be made
    EXPECT_EQ(client.Connect(info), ctl::WSAEAFNOSUPPORT);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') >= 1; }));
    client.Close();
    const auto records = client.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].error, ctl::WSAEAFNOSUPPORT);
}

TEST(Socket, ListeningOnAPortInUseThrowsAddressInUse)
{
    LoopbackListener first;
    ProbeChannel second;
    ctl::SOCKET_INFO info = Tcp(first.port);
    try {
        second.Listen(info);
        FAIL() << "listened twice on one port";
    } catch (const ctl::NetworkException& error) {
        EXPECT_EQ(error.MessageNumber, ctl::NetworkException::CannotBind);
        EXPECT_EQ(error.SystemMessageNumber, ctl::WSAEADDRINUSE);
        EXPECT_EQ(error.Type, 4);
    }
}

TEST(Socket, ReceiveWithNothingWaitingReturnsZeroAtOnce)
{
    LoopbackListener server;
    ProbeChannel client;
    ConnectCollecting(client, server.port);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));
    char area[16];
    EXPECT_EQ(client.Receive(area, sizeof area, &client.io), 0);
    EXPECT_EQ(client.Receive(area, sizeof area, nullptr), 0);
    // Without an event nothing moves either way.
    EXPECT_EQ(client.Send("x", 1, nullptr), 0);
}

TEST(Socket, DataLargerThanOneReceiveIsReportedUntilDrained)
{
    const std::string block(10000, 'z');
    LoopbackListener server([&](ProbeChannel& accepted) {
        accepted.onSend = [&](ProbeChannel& self, std::int32_t) {
            if (self.CountLocked('W') == 0)
                self.SendAll(block);
        };
    });
    ProbeChannel client;
    // Each event takes 100 bytes and leaves the rest for the next report.
    client.onReceive = [](ProbeChannel& self, std::int32_t) { self.Take(100, true); };
    ctl::SOCKET_INFO info = Tcp(server.port);
    client.Connect(info);
    ASSERT_TRUE(client.WaitUntil([&](ProbeChannel& c) { return c.ReceivedLocked().size() == block.size(); }));
    EXPECT_GE(client.Records().size(), 100u);
}

TEST(Socket, BytesBeforeAPeersCloseArriveBeforeTheCloseEvent)
{
    const std::string last = "final words of the peer";
    LoopbackListener server([&](ProbeChannel& accepted) {
        accepted.onSend = [&](ProbeChannel& self, std::int32_t) {
            self.SendAll(last);
            self.Shutdown(2);
        };
    });
    ProbeChannel client;
    std::string atClose;
    client.onReceive = [](ProbeChannel& self, std::int32_t) { self.Take(3, true); };
    client.onClose = [&](ProbeChannel& self, std::int32_t) { atClose = self.Received(); };
    ctl::SOCKET_INFO info = Tcp(server.port);
    client.Connect(info);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('X') == 1; }));
    EXPECT_EQ(atClose, last);
    EXPECT_EQ(client.Records().back().error, 0);
}

TEST(Socket, APeerResetIsReportedAsConnectionReset)
{
    LoopbackListener server([](ProbeChannel& accepted) {
        accepted.onSend = [](ProbeChannel& self, std::int32_t) {
            // Linger 0: the close sends a reset.
            const linger abort{1, 0};
            const int fd = dynamic_cast<ctl::Socket&>(*self.socket).handle;
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            self.Close();
        };
    });
    ProbeChannel client;
    ConnectCollecting(client, server.port);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('X') == 1; }));
    EXPECT_EQ(client.Records().back().error, ctl::WSAECONNRESET);
}

// A receive that meets a reset takes the socket's error with it; the close
// that follows still reports the reset.
TEST(Socket, AResetMetByAReceiveIsStillReportedByTheClose)
{
    PlainSocket server(true);
    ProbeChannel client;
    // The watcher stays in OnConnect until the receive has met the reset (an
    // event, not a lock held across Connect: the watcher runs OnConnect under
    // the lock that Connect takes to register the socket).
    ctl::Event received(false, true);
    client.onConnect = [&](ProbeChannel&, std::int32_t) { received.Wait(testbed::PatienceMs); };
    ctl::SOCKET_INFO info = Tcp(server.port);
    ASSERT_EQ(client.Connect(info), 0);
    const int peer = ::accept(server.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const linger abort{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(peer);
    const int fd = dynamic_cast<ctl::Socket&>(*client.socket).handle;
    pollfd reset{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&reset, 1, testbed::PatienceMsInt), 1);
    char area[16];
    EXPECT_EQ(client.Receive(area, sizeof area, &client.io), 0);
    received.Set();
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('X') == 1; }));
    EXPECT_EQ(client.Records().back().error, ctl::WSAECONNRESET);
}

TEST(SocketReadiness, AConnectionResetBeforeItsConnectWasSeenIsAConnectThenAClose)
{
    PlainSocket listener(true);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(client, reinterpret_cast<const sockaddr*>(&listener.address), sizeof listener.address);
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    const linger abort{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(peer);
    pollfd wait{client, POLLOUT, 0};
    ASSERT_EQ(::poll(&wait, 1, testbed::PatienceMsInt), 1);

    ctl::SocketReadiness readiness;
    readiness.Start(ctl::SocketReadiness::Mode::Connecting);
    const auto events = readiness.Take(client, wait.revents);
    EXPECT_EQ(events.occurred, ctl::SocketReadiness::Connect | ctl::SocketReadiness::Close);
    EXPECT_EQ(events.connectError, 0);
    EXPECT_EQ(events.closeError, ctl::WSAECONNRESET);
    EXPECT_EQ(readiness.PollEvents(), 0);
    ::close(client);
}

TEST(Socket, SendToAPeerThatStopsReadingTimesOut)
{
    ctl::Socket::SetTransferTimeout(200);
    LoopbackListener server([](ProbeChannel&) {});  // accepts, never reads
    ProbeChannel client;
    ConnectCollecting(client, server.port);
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));
    const std::string chunk(1 << 16, 'q');
    try {
        for (int i = 0; i < 10000; ++i)
            client.Send(chunk.data(), static_cast<std::uint32_t>(chunk.size()), &client.io);
        FAIL() << "the socket never filled";
    } catch (const ctl::NetworkException& error) {
        EXPECT_EQ(error.MessageNumber, ctl::NetworkException::SendTimeout);
        EXPECT_STREQ(error.what(), "Send timeout expired.");
    }
}

TEST(Socket, DatagramsArriveWithTheirSender)
{
    const auto udp = [] {
        ctl::SOCKET_INFO info = Tcp();
        info.socketType = SOCK_DGRAM;
        info.protocol = IPPROTO_UDP;
        return info;
    };
    ProbeChannel receiver, sender;
    std::string got;
    sockaddr_in from{};
    receiver.onReceive = [&](ProbeChannel& self, std::int32_t) {
        char area[64];
        const std::int32_t length = self.ReceiveFrom(area, sizeof area, &self.io, &from);
        got.assign(area, static_cast<std::size_t>(length > 0 ? length : 0));
    };
    ctl::SOCKET_INFO in = udp();
    ctl::SOCKET_INFO out = udp();
    receiver.Listen(in);
    sender.Listen(out);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(in.localPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(sender.SendTo("datagram", 8, &sender.io, &to), 8);
    EXPECT_EQ(sender.SendTo("datagram", 8, &sender.io, nullptr), 0);
    ASSERT_TRUE(receiver.WaitUntil([](ProbeChannel& c) { return c.CountLocked('R') >= 1; }));
    EXPECT_EQ(got, "datagram");
    EXPECT_EQ(ntohs(from.sin_port), out.localPort);
}

// A reader that drains the socket takes datagram after datagram without a
// read event or a re-arm for each; reading is armed again only once a receive
// finds nothing, and what comes after that is reported as usual.
TEST(Socket, DrainingTakesEveryDatagramAndRearmsOnlyWhenNothingIsLeft)
{
    ctl::SOCKET_INFO in = Tcp();
    in.socketType = SOCK_DGRAM;
    in.protocol = IPPROTO_UDP;
    ctl::SOCKET_INFO out = in;
    ProbeChannel receiver, sender;
    receiver.Listen(in);
    sender.Listen(out);
    auto& socket = dynamic_cast<ctl::Socket&>(*receiver.socket);
    const auto readArmed = [&] { return (socket.readiness.PollEvents() & POLLIN) != 0; };
    const auto reads = [&] {
        std::size_t count = 0;
        for (const auto& record : receiver.Records())
            count += record.event == 'R' ? 1 : 0;
        return count;
    };
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(in.localPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto send = [&](const std::string& text) {
        ASSERT_EQ(sender.SendTo(text.data(), static_cast<std::uint32_t>(text.size()), &sender.io, &to),
                  static_cast<std::int32_t>(text.size()));
    };
    for (const char* text : {"one", "two", "three"})
        send(text);
    // The read event disarms reading until someone reads.
    ASSERT_TRUE(receiver.WaitUntil([](ProbeChannel& c) { return c.CountLocked('R') >= 1; }));
    char area[64];
    sockaddr_in from{};
    for (const std::string expected : {"one", "two", "three"}) {
        bool again = false;
        const std::int32_t got = socket.Drain(area, sizeof area, &from, again);
        EXPECT_TRUE(again);
        EXPECT_EQ(std::string(area, static_cast<std::size_t>(got > 0 ? got : 0)), expected);
        EXPECT_FALSE(readArmed()) << expected;
    }
    EXPECT_EQ(reads(), 1u);
    bool again = true;
    EXPECT_EQ(socket.Drain(area, sizeof area, &from, again), 0);
    EXPECT_FALSE(again);
    EXPECT_TRUE(readArmed());
    // Once re-armed, the next datagram is reported again; a plain receive-from
    // re-arms after each datagram it takes, so the one behind it is reported too.
    send("four");
    ASSERT_TRUE(receiver.WaitUntil([](ProbeChannel& c) { return c.CountLocked('R') >= 2; }));
    send("five");
    EXPECT_EQ(receiver.ReceiveFrom(area, sizeof area, &receiver.io, &from), 4);
    ASSERT_TRUE(receiver.WaitUntil([](ProbeChannel& c) { return c.CountLocked('R') >= 3; }));
}

// The process's roster as a fresh process has it: no unit, no freed id, every
// id up to the last one free. Earlier cases must have given every id back; on
// leaving, the ids are unlimited again.
class FreshRoster {
public:
    FreshRoster()
    {
        EXPECT_EQ(roster.RegisteredCount(), 0) << "a channel of an earlier case is still registered";
        roster.Clear();
    }
    ~FreshRoster() { roster.LimitIds(ctl::SocketRoster::LastId); }

    ctl::SocketRoster& roster = ctl::SocketRoster::Instance();
};

TEST(SocketRoster, IdsSkipMultiplesOf64AndFreedIdsAreReusedOldestFirst)
{
    FreshRoster fresh;
    auto& roster = fresh.roster;
    std::vector<std::unique_ptr<ctl::NetworkChannel>> channels;
    for (int i = 0; i < 64; ++i) {
        channels.push_back(std::make_unique<ctl::NetworkChannel>());
        ASSERT_TRUE(roster.Register(*channels.back()));
    }
    EXPECT_EQ(channels[0]->socketId.load(), 1);
    EXPECT_EQ(channels[62]->socketId.load(), 63);
    EXPECT_EQ(channels[63]->socketId.load(), 65);
    EXPECT_EQ(roster.UnitCount(), 2u);

    roster.Unregister(*channels[6]);  // id 7
    roster.Unregister(*channels[4]);  // id 5
    roster.Unregister(*channels[4]);  // given back once only
    EXPECT_EQ(channels[4]->socketId.load(), 0);
    ctl::NetworkChannel a, b, c;
    roster.Register(a);
    roster.Register(b);
    roster.Register(c);
    EXPECT_EQ(a.socketId.load(), 7);
    EXPECT_EQ(b.socketId.load(), 5);
    EXPECT_EQ(c.socketId.load(), 66);
    EXPECT_EQ(roster.RegisteredCount(), 65);
    for (auto* channel : {&a, &b, &c})
        roster.Unregister(*channel);
    for (auto& channel : channels)
        roster.Unregister(*channel);
    EXPECT_EQ(roster.RegisteredCount(), 0);
}

TEST(SocketRoster, RunningOutOfIdsIsAClearFailure)
{
    FreshRoster fresh;
    auto& roster = fresh.roster;
    roster.LimitIds(130);  // 1..63, 65..127, 129, 130
    std::vector<std::unique_ptr<ctl::NetworkChannel>> channels;
    for (int i = 0; i < 128; ++i) {
        channels.push_back(std::make_unique<ctl::NetworkChannel>());
        ASSERT_TRUE(roster.Register(*channels.back())) << i;
    }
    EXPECT_EQ(channels.back()->socketId.load(), 130);

    // A socket that nobody can watch says so at once, through its one connect event.
    ProbeChannel client;
    ctl::SOCKET_INFO info = Tcp(9);
    EXPECT_EQ(client.Connect(info), ctl::WSAENOBUFS);
    ASSERT_EQ(client.Records().size(), 1u);
    EXPECT_EQ(client.Records()[0].error, ctl::WSAENOBUFS);

    ProbeChannel listener;
    ctl::SOCKET_INFO listen = Tcp();
    EXPECT_THROW(listener.Listen(listen), ctl::NetworkException);

    roster.Unregister(*channels.front());
    ctl::SOCKET_INFO again = Tcp(9);
    ProbeChannel next;
    next.Connect(again);
    EXPECT_EQ(next.socketId.load(), 1);
    next.Close();
    for (auto& channel : channels)
        roster.Unregister(*channel);
}

TEST(Socket, ManyConnectionsAcrossUnitsAllEchoAndCloseFromTheirHandlers)
{
    constexpr int Clients = 200;
    LoopbackListener server;
    std::vector<std::unique_ptr<ProbeChannel>> clients;
    for (int i = 0; i < Clients; ++i) {
        auto client = std::make_unique<ProbeChannel>();
        const std::string message = "client " + std::to_string(i) + " says hello";
        client->onConnect = [message](ProbeChannel& self, std::int32_t) { self.SendAll(message); };
        client->onReceive = [message](ProbeChannel& self, std::int32_t) {
            self.Take();
            // Done: close from inside the handler while other threads register.
            if (self.Received().size() == message.size())
                self.Close();
        };
        ctl::SOCKET_INFO info = Tcp(server.port);
        client->Connect(info);
        clients.push_back(std::move(client));
    }
    for (int i = 0; i < Clients; ++i) {
        const std::string message = "client " + std::to_string(i) + " says hello";
        ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->WaitUntil(
            [&](ProbeChannel& c) { return c.ReceivedLocked().size() == message.size(); }))
            << i;
        EXPECT_EQ(clients[static_cast<std::size_t>(i)]->Received(), message);
    }
    EXPECT_GE(ctl::SocketRoster::Instance().UnitCount(), 4u);
}

TEST(Network, StartAndStopAreCountedAndTheLastStopEndsTheWatchers)
{
    FreshRoster fresh;
    EXPECT_TRUE(ctl::StartupNetwork(2));
    EXPECT_TRUE(ctl::StartupNetwork(2));
    ctl::NetworkChannel watched;
    ASSERT_TRUE(ctl::SocketRoster::Instance().Register(watched));
    EXPECT_TRUE(ctl::CleanupNetwork());
    EXPECT_EQ(ctl::SocketRoster::Instance().UnitCount(), 1u);
    EXPECT_TRUE(ctl::CleanupNetwork());
    EXPECT_EQ(ctl::SocketRoster::Instance().UnitCount(), 0u);
    EXPECT_FALSE(ctl::CleanupNetwork());
    // A channel left over from before the stop is given back harmlessly.
    ctl::SocketRoster::Instance().Unregister(watched);
}

TEST(Network, HostHelpers)
{
    EXPECT_EQ(ctl::InetAddr("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ctl::InetAddr("not an address"), INADDR_NONE);
    ctl::String address = "unchanged";
    EXPECT_TRUE(ctl::ResolveHostAddress("localhost", address));
    EXPECT_EQ(address, "127.0.0.1");
    ctl::String name;
    ctl::GetComputerName(name);
    EXPECT_FALSE(name.empty());
}

// A channel is deleted on another thread while the watcher is inside one of
// its handlers, held there on an event; the deletion must not finish before
// the handler has returned. Some handlers close their own socket first, as a
// connection's close handler does before it tells its owner.
TEST(SocketLifetime, DeletingAChannelWaitsUntilItsWatcherHasLeftItsHandlers)
{
    const struct {
        const char* name;
        char event;
        bool closesFirst;
    } cases[] = {
        {"close handler that closed its socket", 'X', true},
        {"receive handler that closed its socket", 'R', true},
        {"receive handler", 'R', false},
        {"accept handler", 'A', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer closes as soon as it hears from the doomed channel.
        LoopbackListener server([&](ProbeChannel& accepted) {
            if (c.event == 'X')
                accepted.onReceive = [](ProbeChannel& self, std::int32_t) { self.Close(); };
            else
                LoopbackListener::EchoBack(accepted);
        });
        auto* doomed = new ProbeChannel;
        ctl::Event entered(false, true);
        ctl::Event release(false, true);
        std::atomic<bool> deleted{false};
        std::atomic<bool> deletedInHandler{false};
        const ProbeChannel::Handler hold = [&](ProbeChannel& self, std::int32_t) {
            if (c.closesFirst)
                self.Close();
            entered.Set();
            release.Wait();
            deletedInHandler = deleted.load();
            // Still the channel's own memory, as is what the probe records after this.
            self.Records();
        };
        std::unique_ptr<PlainSocket> peer;
        if (c.event == 'A') {
            doomed->onAccept = hold;
            ctl::SOCKET_INFO info = Tcp();
            doomed->Listen(info);
            peer = PeerConnectedTo(info.localPort);
        } else {
            (c.event == 'X' ? doomed->onClose : doomed->onReceive) = hold;
            doomed->onConnect = [](ProbeChannel& self, std::int32_t) { self.SendAll("ping"); };
            ctl::SOCKET_INFO info = Tcp(server.port);
            doomed->Connect(info);
        }
        ASSERT_EQ(entered.Wait(testbed::PatienceMs), ctl::WaitObject0);

        DeleteElsewhereThenRelease([&] { delete doomed; }, release, deleted);
        EXPECT_FALSE(deletedInHandler) << "the channel was deleted under its running handler";
    }
}

// The last stop of the network ends every watcher, also one that is inside a
// handler; a channel deleted on another thread while that stop waits for the
// handler must still wait until the handler has returned.
TEST(SocketLifetime, DeletingAChannelWhileTheLastNetworkStopWaitsForItsHandlerWaitsToo)
{
    FreshRoster fresh;
    ASSERT_TRUE(ctl::StartupNetwork(2));
    auto* doomed = new ProbeChannel;
    ctl::Event entered(false, true);
    ctl::Event release(false, true);
    std::atomic<bool> deleted{false};
    std::atomic<bool> deletedInHandler{false};
    doomed->onReceive = [&](ProbeChannel& self, std::int32_t) {
        entered.Set();
        release.Wait();
        deletedInHandler = deleted.load();
        self.Records();
    };
    ctl::SOCKET_INFO info = Tcp();
    info.socketType = SOCK_DGRAM;
    info.protocol = IPPROTO_UDP;
    doomed->Listen(info);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(info.localPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::sendto(sender, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    ::close(sender);
    ASSERT_EQ(entered.Wait(testbed::PatienceMs), ctl::WaitObject0);

    std::atomic<pid_t> stopper{0};
    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        stopper = static_cast<pid_t>(::syscall(SYS_gettid));
        EXPECT_TRUE(ctl::CleanupNetwork());
        stopped = true;
    });
    // The stop waits for the watcher to come back from the handler.
    WaitBlockedOrDone(stopper, stopped);
    DeleteElsewhereThenRelease([&] { delete doomed; }, release, deleted);
    stopping.join();
    EXPECT_FALSE(deletedInHandler) << "the channel was deleted under its running handler";
    EXPECT_EQ(ctl::SocketRoster::Instance().UnitCount(), 0u);
}

// A derived channel that forgets to close in its destructor leaves its
// handlers open to a half-destroyed object: the base says so.
TEST(SocketLifetime, AChannelDestroyedWithItsSocketOpenIsReported)
{
    class Forgetful : public ctl::NetworkChannel {};
    ReportLog reports;
    LoopbackListener server;
    {
        Forgetful channel;
        ctl::SOCKET_INFO info = Tcp(server.port);
        ASSERT_EQ(channel.Connect(info), 0);
        ASSERT_TRUE(server.WaitAccepted(1));
        // The watcher lets go of the channel first, so that the forgotten
        // close shows as the report alone and not also as a handler racing
        // the destruction.
        ctl::SocketRoster::Instance().Unregister(channel);
    }
    EXPECT_EQ(reports.Matching("closes its socket in its own destructor").size(), 1u);

    // One that closes is not reported.
    {
        ProbeChannel closing;
        ctl::SOCKET_INFO info = Tcp(server.port);
        ASSERT_EQ(closing.Connect(info), 0);
        ASSERT_TRUE(server.WaitAccepted(2));
    }
    EXPECT_EQ(reports.Matching("closes its socket in its own destructor").size(), 1u);
}

// A handler that throws is reported, its socket closed, and everything else
// goes on: the watcher serves the next connection.
TEST(SocketHandlers, AThrowingHandlerIsReportedAndItsSocketClosed)
{
    const struct {
        const char* name;
        char event;
    } cases[] = {
        {"OnConnect", 'C'}, {"OnAccept", 'A'}, {"OnReceive", 'R'}, {"OnSend", 'W'}, {"OnClose", 'X'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportLog reports;
        // The peer echoes, and closes once it has heard a "bye".
        LoopbackListener server([](ProbeChannel& accepted) {
            accepted.onReceive = [](ProbeChannel& self, std::int32_t) {
                self.Take();
                if (self.Received().find("bye") != std::string::npos)
                    self.Close();
                else
                    self.SendAll("echo");
            };
        });
        const ProbeChannel::Handler throwing = [](ProbeChannel&, std::int32_t) {
            throw ctl::NetworkException::Make(ctl::NetworkException::SendTimeout);
        };
        ProbeChannel channel;
        std::unique_ptr<PlainSocket> peer;
        if (c.event == 'A') {
            channel.onAccept = throwing;
            ctl::SOCKET_INFO info = Tcp();
            channel.Listen(info);
            peer = PeerConnectedTo(info.localPort);
        } else {
            ProbeChannel::Handler* handlers[] = {&channel.onConnect, &channel.onReceive, &channel.onSend,
                                                 &channel.onClose};
            const char events[] = {'C', 'R', 'W', 'X'};
            for (std::size_t i = 0; i < 4; ++i)
                if (events[i] == c.event)
                    *handlers[i] = throwing;
            if (c.event != 'C')
                channel.onConnect = [&](ProbeChannel& self, std::int32_t) {
                    self.SendAll(c.event == 'X' ? "bye" : "hello");
                };
            ctl::SOCKET_INFO info = Tcp(server.port);
            channel.Connect(info);
        }
        const std::string report = std::string("Socket handler ") + c.name + " ended by an exception: Send timeout expired.";
        ASSERT_TRUE(reports.WaitFor(report));
        const auto found = reports.Matching(report);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].type, ctl::Report::ErrorType);
        EXPECT_EQ(found[0].number, ctl::NetworkException::SendTimeout);
        // Closed before it was reported.
        EXPECT_EQ(channel.socketId.load(), 0);
        EXPECT_EQ(dynamic_cast<ctl::Socket&>(*channel.socket).state, ctl::Socket::Closed);

        // The watchers go on serving.
        ProbeChannel next;
        next.onConnect = [](ProbeChannel& self, std::int32_t) { self.SendAll("again"); };
        next.onReceive = [](ProbeChannel& self, std::int32_t) { self.Take(); };
        ctl::SOCKET_INFO info = Tcp(server.port);
        next.Connect(info);
        EXPECT_TRUE(next.WaitUntil([](ProbeChannel& self) { return self.ReceivedLocked() == "echo"; }));
    }
}

// Lowers the process's descriptor limit to just above the descriptors it holds
// and takes the rest, so that no further one can be made; undone on leaving.
class DescriptorDrought {
public:
    DescriptorDrought()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 16;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;)
            taken_.push_back(fd);
    }
    ~DescriptorDrought() { End(); }
    DescriptorDrought(const DescriptorDrought&) = delete;
    DescriptorDrought& operator=(const DescriptorDrought&) = delete;

    // Gives one descriptor back for the caller's own use.
    void Spare()
    {
        ::close(taken_.back());
        taken_.pop_back();
    }
    void End()
    {
        for (int fd : taken_)
            ::close(fd);
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

// A connection the process has no descriptor for stays waiting: the listener
// then pauses instead of hearing of it again and again, which would keep its
// watcher spinning. Counted against work done on another connection, not
// against a clock: spinning hears of it at least once per round trip there.
// GCC says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define SOCKET_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOCKET_TEST_UNDER_ASAN 1
#endif
#endif

TEST(Socket, AcceptingWithoutDescriptorsPausesInsteadOfSpinningAndReportsOnce)
{
#if defined(SOCKET_TEST_UNDER_ASAN)
    // The sanitizers probe memory through a pipe of their own, which needs the
    // descriptors this test takes away; the pause itself is tested below.
    GTEST_SKIP() << "needs free descriptors under the sanitizers";
#endif
    ReportLog reports;
    LoopbackListener server;
    ProbeChannel pinger;
    ConnectCollecting(pinger, server.port);
    ASSERT_TRUE(pinger.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));
    ASSERT_TRUE(server.WaitAccepted(1));

    DescriptorDrought drought;
    drought.Spare();
    // Completed by the kernel; only the server's accept needs a descriptor.
    const auto client = PeerConnectedTo(server.port);

    constexpr std::size_t RoundTrips = 200;
    const std::size_t before = server.AcceptEvents();
    for (std::size_t i = 1; i <= RoundTrips; ++i) {
        pinger.SendAll("x");
        ASSERT_TRUE(pinger.WaitUntil([&](ProbeChannel& c) { return c.ReceivedLocked().size() == i; }));
    }
    EXPECT_LT(server.AcceptEvents() - before, RoundTrips / 4);
    EXPECT_EQ(server.AcceptedCount(), 1u);
    ASSERT_TRUE(reports.WaitFor("out of descriptors"));
    EXPECT_EQ(reports.Matching("out of descriptors").size(), 1u);
    EXPECT_EQ(reports.Matching("out of descriptors")[0].systemNumber, ctl::WSAEMFILE);

    // Once descriptors are free the waiting connection is taken.
    drought.End();
    EXPECT_TRUE(server.WaitAccepted(2));
}

// A listener whose accepts are deferred is not heard of until the pause is
// over, however busy its watcher is; then the waiting connection is taken.
TEST(Socket, ADeferredAcceptWaitsOutItsPause)
{
    LoopbackListener server;
    ProbeChannel pinger;
    ConnectCollecting(pinger, server.port);
    ASSERT_TRUE(pinger.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));
    ASSERT_TRUE(server.WaitAccepted(1));
    const std::size_t before = server.AcceptEvents();

    server.Readiness().DeferAccept(60000);
    ctl::SocketRoster::Instance().Wake(server.SocketId());
    ProbeChannel waiting;
    ctl::SOCKET_INFO info = Tcp(server.port);
    waiting.Connect(info);
    ASSERT_TRUE(waiting.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') == 1; }));
    for (std::size_t i = 1; i <= 50; ++i) {
        pinger.SendAll("x");
        ASSERT_TRUE(pinger.WaitUntil([&](ProbeChannel& c) { return c.ReceivedLocked().size() == i; }));
    }
    EXPECT_EQ(server.AcceptEvents(), before);

    server.Readiness().DeferAccept(1);
    ctl::SocketRoster::Instance().Wake(server.SocketId());
    EXPECT_TRUE(server.WaitAccepted(2));
}

}  // namespace
