/*
 * The tests run tunnel channels over real loopback sockets: several numbered channels share one
 * TCP port, and a 16-byte open request and its reply decide which listener a connection goes to.
 * Some cases put a ProbeChannel at both ends; others put a RawConnection at one end, to send,
 * split or withhold exact bytes. Channel events arrive on another thread, so a test first waits
 * for a record ('A' accept, 'C' connect, 'X' close) and then looks at results. The time-outs and
 * limits set through TPProcessor are shared by the whole process, so a case that changes them has
 * to put them back.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlainSocket.h"
#include "ProbeChannel.h"
#include "ReportLog.h"
#include "WaitBlocked.h"
#include "ctl/NetworkException.h"
#include "ctl/SocketError.h"
#include "ctl/TPMessage.h"
#include "ctl/TPProcessor.h"
#include "ctl/TPSocket.h"
#include "testsupport/Mutex.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Bounds each single poll of a raw socket. A passing case goes on as soon as the socket is ready;
// a stuck one fails after this time.
constexpr int WaitMs = testbed::PatienceMsInt;

// The hand-written open frames: kind, channel (2 bytes), status (4 bytes), 9
// reserved zero bytes, all little-endian.
const Bytes RequestChannel2 = {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The reply repeats the channel number of the request; kind 2 and a status of zero in bytes 3 to 6
// mean that the channel is open.
const Bytes ReplyChannel2Accepted = {0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes RequestChannel3 = {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// 10049 = 0x2741: no listener owns channel 3.
const Bytes ReplyChannel3Refused = {0x02, 0x03, 0x00, 0x41, 0x27, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Copies the bytes out, so the result stays valid when the argument is a temporary message that
// ends with the calling expression.
Bytes BytesOf(const ctl::MemoryBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.size);
}

// A loopback port that nobody uses at the moment.
std::uint16_t FreePort()
{
    // The probe gives the port up when it goes out of scope, so the test can bind that number
    // afterwards.
    PlainSocket probe(false);
    return probe.port;
}

ctl::SOCKET_INFO TunnelChannel(std::uint16_t tunnelPort, std::uint16_t channel, std::int32_t protocol = IPPROTO_TCP)
{
    // The channel number travels in the port field, while the real TCP port goes in tunnelPort.
    // Channel 2 on tunnel port 5000 thus has port 2 and tunnelPort 5000.
    ctl::SOCKET_INFO info = LoopbackTcp(channel, ctl::SOCKET_INFO::TunnelChannel);
    info.tunnelPort = tunnelPort;
    info.protocol = protocol;
    return info;
}

// Asks the system for the option on the live descriptor, so it shows what was really set and not
// what the description wished for. The channel must own a socket: the pointer is dereferenced, and
// a socket of another type makes the cast throw.
bool NoDelayOf(ctl::NetworkChannel& channel)
{
    int on = 0;
    socklen_t length = sizeof on;
    const auto& socket = dynamic_cast<ctl::Socket&>(*channel.socket);
    return ::getsockopt(socket.handle, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

// A plain blocking TCP connection, for writing frames by hand and for playing
// a tunnel server.
class RawConnection {
public:
    // Takes over the descriptor and closes it at the end. A value of -1 is allowed: poll ignores
    // it, so reads come back empty after the wait.
    explicit RawConnection(int fd) : fd_(fd) {}
    static RawConnection To(std::uint16_t port, const char* address = "127.0.0.1")
    {
        RawConnection connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function has to return a connection.
        EXPECT_TRUE(connection.Connect(port, address));
        return connection;
    }
    // Reports failure by its result alone, so a test can also expect that an address is not
    // reached.
    bool Connect(std::uint16_t port, const char* address)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &target.sin_addr);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    }
    // The next connection waiting on a listening socket.
    static RawConnection AcceptFrom(const PlainSocket& listening)
    {
        pollfd wait{listening.fd, POLLIN, 0};
        EXPECT_EQ(::poll(&wait, 1, WaitMs), 1);
        return RawConnection(::accept4(listening.fd, nullptr, nullptr, SOCK_CLOEXEC));
    }
    // The source is set to -1, otherwise both objects would close the same descriptor. Returning
    // connections by value and keeping them in a growing vector depend on this.
    RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Without assignment, an open descriptor cannot be overwritten and lost.
    RawConnection& operator=(RawConnection&&) = delete;
    ~RawConnection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // One send must take all the bytes, so that a frame goes out in one piece. MSG_NOSIGNAL turns
    // writing to a closed peer into a failed assertion; otherwise SIGPIPE would end the whole test
    // program. A failed ASSERT leaves this method but not the calling test.
    void Write(const Bytes& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    void Write(const std::string& text) { Write(Bytes(text.begin(), text.end())); }
    // Reads exactly `count` bytes; fewer when the peer closes or time runs out.
    Bytes Read(std::size_t count)
    {
        Bytes bytes(count);
        std::size_t have = 0;
        // TCP may deliver a frame in pieces, so each round appends behind what is already there.
        // The wait starts anew for each piece: WaitMs limits the silence between pieces, not the
        // total time.
        while (have < count && WaitReadable()) {
            const ssize_t got = ::recv(fd_, bytes.data() + have, count - have, 0);
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        // Cut to what really came, so a short answer differs from a full frame by its size and is
        // not padded with zeros.
        bytes.resize(have);
        return bytes;
    }
    // True once the peer has closed the connection (within the wait).
    bool SeesClose()
    {
        unsigned char byte = 0;
        // Both an orderly end (0) and a reset (-1) count as closed; a reset is common when the
        // peer closes with unread bytes left. Data still waiting gives false and costs one byte,
        // so expected replies must be read first.
        return WaitReadable() && ::recv(fd_, &byte, 1, 0) <= 0;
    }
    void Close()
    {
        ::close(fd_);
        // Keeps the destructor from closing the number again, which by then may belong to another
        // socket in the process.
        fd_ = -1;
    }

private:
    bool WaitReadable()
    {
        // poll also reports a hang-up or an error without being asked, so a closed connection ends
        // the wait just as data does.
        pollfd wait{fd_, POLLIN, 0};
        return ::poll(&wait, 1, WaitMs) == 1;
    }

    // Owned by this object; -1 means that there is nothing to close.
    int fd_;
};

// The tunnel's open time-out made short for a case that waits for it to run
// out, and its sweep frequent; both go back to their defaults when the case
// no longer needs them (End) or at the latest when it ends. Only the case that
// waits for the time-out has it short: on a busy computer an open exchange
// that is meant to succeed can take longer than a short one.
class ShortOpenTimeOut {
public:
    ShortOpenTimeOut()
    {
        // Both values are needed: a short time-out alone would be noticed no sooner than the next
        // sweep. The cases create this object before their listener or client, so that the
        // exchange starts under the short values.
        ctl::TPProcessor::SetOpenTimeout(100);
        ctl::TPProcessor::SetSweepInterval(20);
    }
    ~ShortOpenTimeOut() { End(); }
    // May run twice, once from the test and again from the destructor; it sets fixed defaults, so
    // the second run changes nothing.
    void End()
    {
        ctl::TPProcessor::SetOpenTimeout(ctl::TPProcessor::OpenTimeoutMs);
        ctl::TPProcessor::SetSweepInterval(ctl::TPProcessor::SweepIntervalMs);
    }
};

// A listener on one channel of a tunnel that accepts every connection into a
// channel of its own, which echoes what it receives.
class TunnelListener {
public:
    TunnelListener(std::uint16_t tunnelPort, std::uint16_t channel, std::int32_t protocol = IPPROTO_TCP,
                   const char* address = "127.0.0.1")
    {
        // The handler is in place before Listen, since a connection may come in at once on the
        // processor's thread. It captures this, so the object has to stay where it was built.
        listener.onAccept = [this](ProbeChannel& self, std::int32_t) {
            auto accepted = std::make_unique<ProbeChannel>();
            // Set before Accept, so that data arriving right behind the open request finds the
            // echo ready.
            accepted->onReceive = [](ProbeChannel& echo, std::int32_t) {
                char area[4096];
                // Reads until nothing is left and echoes each piece as it comes. A message longer
                // than 4096 bytes therefore returns in several parts, in order.
                for (std::int32_t got; (got = echo.Receive(area, sizeof area, &echo.io)) > 0;)
                    echo.SendAll(std::string(area, static_cast<std::size_t>(got)));
            };
            // The handler runs on the processor's thread while the test thread may call Accepted,
            // so the vector is changed and read under this lock.
            std::lock_guard<std::mutex> lock(lock_);
            // If Accept fails, the new channel is destroyed when the handler returns and does not
            // enter the vector.
            if (self.Accept(*accepted))
                accepted_.push_back(std::move(accepted));
        };
        ctl::SOCKET_INFO info = TunnelChannel(tunnelPort, channel, protocol);
        info.address = address;
        // A failed Listen throws out of the constructor, so a test cannot go on with a listener
        // that does not listen.
        listener.Listen(info);
    }

    // The listener closes, and waits for its accept handler, before the
    // accepted channels go: a late accept would otherwise fill a vector that is
    // already destroyed.
    ~TunnelListener() { listener.Close(); }

    // Counts the listener's accept records and not the channels kept. The comparison is "at
    // least", because more connections may have come by the time the condition is looked at.
    bool WaitAccepted(std::size_t count)
    {
        return listener.WaitUntil([&](ProbeChannel& self) { return self.CountLocked('A') >= count; });
    }
    // The pointer stays good when the vector grows, because the channels are held by unique_ptr;
    // it ends with this TunnelListener. An index that no accept has reached yet gives nullptr.
    ProbeChannel* Accepted(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(lock_);
        return index < accepted_.size() ? accepted_[index].get() : nullptr;
    }

    // Declared first and so destroyed last, after the lock and the vector that its handler uses.
    ProbeChannel listener;

private:
    testsupport::Mutex lock_;
    std::vector<std::unique_ptr<ProbeChannel>> accepted_;
};

// Installs the receive handler before connecting, so no early data is missed, and leaves onConnect
// alone for tests that set their own. The call must return before the open exchange is over: the
// TunnelClient cases play the server afterwards on the same thread.
void ConnectCollecting(ProbeChannel& client, ctl::SOCKET_INFO info)
{
    client.onReceive = [](ProbeChannel& self, std::int32_t) { self.Take(); };
    client.Connect(info);
}

// A 'C' record says that the exchange has ended, not that it succeeded: refusals and time-outs are
// recorded as 'C' too. ConnectResult tells them apart.
bool WaitConnected(ProbeChannel& client)
{
    return client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('C') >= 1; });
}

// Takes the error of the first 'C' record: 0 for an open channel, otherwise the reason it failed.
std::int32_t ConnectResult(ProbeChannel& client)
{
    for (const auto& record : client.Records())
        if (record.event == 'C')
            return record.error;
    // No connect record yet; -1 cannot be mistaken for success, which is 0.
    return -1;
}

// A new fixture object is made for each test, so the port is looked up anew for each.
class Tunnel : public ::testing::Test {
protected:
    const std::uint16_t port = FreePort();
};

// Each case is checked in both directions against the same hand-written bytes, so an error made
// alike in writing and reading cannot cancel itself out.
TEST(TPMessage, FramesAreSixteenLittleEndianBytes)
{
    const struct {
        const char* name;
        std::uint8_t kind;
        std::uint16_t channel;
        std::uint32_t status;
        const Bytes& wire;
    } cases[] = {
        {"request for channel 2", ctl::TPMessage::OpenRequest, 2, 0, RequestChannel2},
        {"reply taking channel 2", ctl::TPMessage::OpenReply, 2, ctl::TPMessage::Accepted, ReplyChannel2Accepted},
        {"reply refusing channel 3", ctl::TPMessage::OpenReply, 3, ctl::TPMessage::NoListener, ReplyChannel3Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesOf(ctl::TPMessage(c.kind, c.channel, c.status)), c.wire);
        ctl::TPMessage::Fields fields;
        ASSERT_TRUE(ctl::TPMessage::Read(c.wire.data(), c.wire.size(), fields));
        EXPECT_EQ(fields.kind, c.kind);
        EXPECT_EQ(fields.channel, c.channel);
        EXPECT_EQ(fields.status, c.status);
    }
    // Every byte of a wide channel and status lands in its place.
    EXPECT_EQ(BytesOf(ctl::TPMessage(2, 0xA1B2, 0xC1D2E3F4)),
              (Bytes{0x02, 0xB2, 0xA1, 0xF4, 0xE3, 0xD2, 0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The size must be exactly 16 and the kind must be a request. That is why 10 bytes, 32 bytes and a
// well-formed reply are all turned down.
TEST(TPMessage, AServerTakesExactlyOneOpenRequest)
{
    Bytes withReserved = RequestChannel2;
    withReserved[15] = 0xFF;  // reserved bytes are not read
    const Bytes doubled = [] {
        Bytes twice = RequestChannel2;
        twice.insert(twice.end(), RequestChannel3.begin(), RequestChannel3.end());
        return twice;
    }();
    const struct {
        const char* name;
        Bytes bytes;
        bool taken;
    } cases[] = {
        {"request", RequestChannel2, true},
        {"reserved bytes set", withReserved, true},
        {"first ten bytes", Bytes(RequestChannel2.begin(), RequestChannel2.begin() + 10), false},
        {"nothing", Bytes{}, false},
        {"two frames", doubled, false},
        {"a reply", ReplyChannel2Accepted, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t channel = 0;
        EXPECT_EQ(ctl::TPMessage::ReadOpenRequest(c.bytes.data(), c.bytes.size(), channel), c.taken);
        // The channel number is checked for taken requests alone; the test promises nothing about
        // it after a refusal.
        if (c.taken) {
            EXPECT_EQ(channel, 2);
        }
    }
    ctl::TPMessage::Fields fields;
    // One byte short of a frame: the general reader refuses it as well.
    EXPECT_FALSE(ctl::TPMessage::Read(RequestChannel2.data(), 15, fields));
}

TEST_F(Tunnel, TheChannelNumberPicksTheListenerAndDataFlowsBothWays)
{
    TunnelListener first(port, 1);
    // Both listeners name the same TCP port. The second has to join the tunnel already there,
    // since a second bind of the port would fail.
    TunnelListener second(port, 2);

    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(port, 2));
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), 0);
    // The client's connect and the listener's accept are separate events, so one does not prove
    // that the other has been handled.
    ASSERT_TRUE(second.WaitAccepted(1));

    const std::string message(3000, 'q');
    client.SendAll(message);
    // The echo may come in several pieces; waiting for the size first keeps the comparison from
    // seeing half a message.
    ASSERT_TRUE(client.WaitUntil([&](ProbeChannel& c) { return c.ReceivedLocked().size() >= message.size(); }));
    EXPECT_EQ(client.Received(), message);

    const auto& description = dynamic_cast<const ctl::SOCKET_INFO&>(*client.description);
    EXPECT_EQ(description.kind, ctl::SOCKET_INFO::TunnelChannel);
    EXPECT_EQ(description.port, 2);
    EXPECT_EQ(description.tunnelPort, port);

    // The other channel reaches the other listener; the first heard nothing
    // before.
    EXPECT_TRUE(first.listener.Records().empty());
    ProbeChannel other;
    ConnectCollecting(other, TunnelChannel(port, 1));
    ASSERT_TRUE(WaitConnected(other));
    EXPECT_EQ(ConnectResult(other), 0);
    ASSERT_TRUE(first.WaitAccepted(1));
    other.SendAll("one");
    ASSERT_TRUE(other.WaitUntil([](ProbeChannel& c) { return c.ReceivedLocked() == "one"; }));
    // One record, the accept of the first client: echoed data belongs to the accepted channel, and
    // the second client went to the other listener.
    EXPECT_EQ(second.listener.Records().size(), 1u);
}

TEST_F(Tunnel, HandWrittenFramesOpenAChannelOrAreRefused)
{
    TunnelListener listener(port, 2);

    RawConnection taken = RawConnection::To(port);
    taken.Write(RequestChannel2);
    // Reads the 16 bytes of the reply and no more, so that whatever follows is already channel
    // data.
    EXPECT_EQ(taken.Read(16), ReplyChannel2Accepted);
    ASSERT_TRUE(listener.WaitAccepted(1));
    // After the exchange the connection is a plain stream to the listener's
    // channel, which echoes.
    taken.Write("plain bytes");
    const Bytes echoed = taken.Read(11);
    EXPECT_EQ(std::string(echoed.begin(), echoed.end()), "plain bytes");

    RawConnection refused = RawConnection::To(port);
    refused.Write(RequestChannel3);
    // The refusal arrives as a full reply before the connection closes, so the peer learns the
    // reason and not just that it failed.
    EXPECT_EQ(refused.Read(16), ReplyChannel3Refused);
    EXPECT_TRUE(refused.SeesClose());
}

TEST_F(Tunnel, AChannelWithoutListenerConnectsWith10049AndThenCloses)
{
    TunnelListener listener(port, 2);
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(port, 3));
    // Waits for the last event, the close; the connect record must then be there too, and the
    // checks below fix the order of the two.
    ASSERT_TRUE(client.WaitUntil([](ProbeChannel& c) { return c.CountLocked('X') >= 1; }));
    const auto records = client.Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].event, 'C');
    EXPECT_EQ(records[0].error, 10049);
    EXPECT_EQ(records.back().event, 'X');
    EXPECT_TRUE(listener.listener.Records().empty());
}

TEST_F(Tunnel, ASecondListenerOnAChannelFailsAndTheFirstKeepsIt)
{
    TunnelListener first(port, 4);
    ProbeChannel second;
    ctl::SOCKET_INFO info = TunnelChannel(port, 4);
    try {
        second.Listen(info);
        FAIL() << "two listeners on one channel";
    } catch (const ctl::NetworkException& error) {
        // A taken channel number is reported in the same way as a taken TCP port, although no
        // second bind is involved.
        EXPECT_EQ(error.MessageNumber, ctl::NetworkException::CannotBind);
        EXPECT_EQ(error.SystemMessageNumber, ctl::WSAEADDRINUSE);
    }
    // Closing the channel that failed must not release channel 4, which belongs to the first
    // listener; the client below would then be refused.
    second.Close();

    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(port, 4));
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), 0);
    EXPECT_TRUE(first.WaitAccepted(1));
    EXPECT_TRUE(second.Records().empty());
}

TEST(TunnelPort, APortThatCannotBeBoundFailsTheListenAndMayBeTriedAgain)
{
    // Holds the port by pointer, so that it can be given up in the middle of the test.
    auto holder = std::make_unique<PlainSocket>(true);
    const std::uint16_t port = holder->port;
    ProbeChannel refused;
    ctl::SOCKET_INFO info = TunnelChannel(port, 1);
    try {
        refused.Listen(info);
        FAIL() << "listened on a port in use";
    } catch (const ctl::NetworkException& error) {
        EXPECT_EQ(error.MessageNumber, ctl::NetworkException::CannotBind);
        EXPECT_EQ(error.SystemMessageNumber, ctl::WSAEADDRINUSE);
    }

    // The failed tunnel was not kept: once the port is free it serves.
    holder.reset();
    TunnelListener listener(port, 1);
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(port, 1));
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), 0);
}

TEST_F(Tunnel, AClosedListenerGivesItsChannelBack)
{
    {
        // The inner block ends the listener at once, which closes it and frees channel 6.
        TunnelListener gone(port, 6);
    }
    ProbeChannel refused;
    ConnectCollecting(refused, TunnelChannel(port, 6));
    ASSERT_TRUE(WaitConnected(refused));
    // 10049 comes from an answered open request, so the tunnel's port still serves after its only
    // listener has gone.
    EXPECT_EQ(ConnectResult(refused), 10049);

    TunnelListener again(port, 6);
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(port, 6));
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), 0);
}

// The open time-out stays at its 10 s here: each of these connections is closed
// at once, for what it sent.
TEST_F(Tunnel, AnythingButOneOpenRequestIsClosedAtOnce)
{
    TunnelListener listener(port, 2);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        // A request split in two is judged by its first part alone.
        {"first part of a request", Bytes(RequestChannel2.begin(), RequestChannel2.begin() + 10)},
        {"request with more behind it", [] {
             Bytes more = RequestChannel2;
             // Four extra bytes make 20 in one write; the complete request at the front does not
             // save the connection.
             more.insert(more.end(), 4, 'x');
             return more;
         }()},
        {"a reply", ReplyChannel2Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection = RawConnection::To(port);
        connection.Write(c.bytes);
        EXPECT_TRUE(connection.SeesClose());
    }
    // None of these connections may have reached the listener, not even the one that starts with a
    // valid request.
    EXPECT_TRUE(listener.listener.Records().empty());
}

TEST_F(Tunnel, ASilentConnectionIsClosedAfterTheOpenTimeOut)
{
    ShortOpenTimeOut shortTimeOut;
    TunnelListener listener(port, 2);
    RawConnection silent = RawConnection::To(port);
    EXPECT_TRUE(silent.SeesClose());

    // The tunnel goes on serving after it.
    shortTimeOut.End();
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(port, 2));
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), 0);
}

// A tunnel server played by hand: it takes the client's request and then
// answers as each test wants.
class TunnelClient : public ::testing::Test {
protected:
    // Accepts the client and checks its open request byte by byte. Just the low byte of the
    // channel is filled in, so this works for channels up to 255. The connection is returned open
    // and waiting for an answer, which the test gives, delays or leaves out.
    RawConnection TakeRequest(std::uint16_t channel)
    {
        RawConnection connection = RawConnection::AcceptFrom(server);
        Bytes expected(16, 0);
        expected[0] = 1;
        expected[1] = static_cast<unsigned char>(channel);
        EXPECT_EQ(connection.Read(16), expected);
        return connection;
    }

    PlainSocket server{true};
};

TEST_F(TunnelClient, BytesThatFollowTheReplyAreTheChannels)
{
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(server.port, 5));
    RawConnection connection = TakeRequest(5);
    Bytes replyAndData = BytesOf(ctl::TPMessage(2, 5, 0));
    const std::string early = "sent with the reply";
    replyAndData.insert(replyAndData.end(), early.begin(), early.end());
    // One write of 35 bytes, 16 of reply and 19 of data, so both can arrive in a single read.
    // Whoever reads the reply must pass the rest on to the channel, or the text would be lost.
    connection.Write(replyAndData);

    ASSERT_TRUE(client.WaitUntil([&](ProbeChannel& c) { return c.ReceivedLocked() == early; }));
    const auto records = client.Records();
    ASSERT_FALSE(records.empty());
    // The connect event must come before the data event, even when both arrived together.
    EXPECT_EQ(records.front().event, 'C');
    EXPECT_EQ(records.front().error, 0);

    // A reply that comes in pieces is waited for.
    ProbeChannel pieces;
    ConnectCollecting(pieces, TunnelChannel(server.port, 5));
    RawConnection second = TakeRequest(5);
    const Bytes reply = BytesOf(ctl::TPMessage(2, 5, 0));
    // Seven bytes hold kind, channel and status (1 + 2 + 4), and just reserved bytes are missing.
    // The client still has to wait for the whole frame, otherwise the remaining nine would be
    // taken for channel data.
    second.Write(Bytes(reply.begin(), reply.begin() + 7));
    EXPECT_TRUE(pieces.Records().empty());
    second.Write(Bytes(reply.begin() + 7, reply.end()));
    ASSERT_TRUE(WaitConnected(pieces));
    EXPECT_EQ(ConnectResult(pieces), 0);
}

TEST_F(TunnelClient, AConnectionClosedBeforeTheReplyConnectsWith10048AndKeepsItsSocket)
{
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(server.port, 5));
    // The request is read before closing, so the client is already waiting for its reply when the
    // connection ends.
    TakeRequest(5).Close();
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), ctl::WSAEADDRINUSE);

    // The channel still owns its socket, and using it fails cleanly.
    ASSERT_NE(client.socket, nullptr);
    char area[8];
    // Reads as the end of the stream and does not throw; after Close, sending does throw.
    EXPECT_EQ(client.Receive(area, sizeof area, &client.io), 0);
    client.Close();
    EXPECT_THROW(client.Send("x", 1, &client.io), ctl::NetworkException);
}

TEST_F(TunnelClient, AServerThatNeverAnswersTimesTheClientOut)
{
    ShortOpenTimeOut shortTimeOut;
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(server.port, 5));
    // Kept in a variable so that it stays open. If it closed here, the client would see a lost
    // connection (10048) and not a time-out.
    RawConnection connection = TakeRequest(5);
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), ctl::WSAETIMEDOUT);
    EXPECT_TRUE(connection.SeesClose());
    // The connection is closed, as the server side has just seen, but the channel keeps its socket
    // object.
    EXPECT_NE(client.socket, nullptr);
}

TEST_F(TunnelClient, AChannelDeletedDuringItsOpenExchangeIsForgotten)
{
    auto doomed = std::make_unique<ProbeChannel>();
    ConnectCollecting(*doomed, TunnelChannel(server.port, 5));
    // Having the request in hand proves that the exchange is under way when the channel is
    // deleted.
    RawConnection connection = TakeRequest(5);
    doomed.reset();
    EXPECT_TRUE(connection.SeesClose());

    // The tunnel's processor goes on with the next client.
    ProbeChannel client;
    ConnectCollecting(client, TunnelChannel(server.port, 5));
    RawConnection next = TakeRequest(5);
    next.Write(BytesOf(ctl::TPMessage(2, 5, 0)));
    ASSERT_TRUE(WaitConnected(client));
    EXPECT_EQ(ConnectResult(client), 0);
}

TEST_F(Tunnel, Protocol17RunsOverTcpWithNoDelay)
{
    TunnelListener plain(port, 1);
    // Protocol 17 is given on both sides, and each side sets the option on its own socket. The
    // plain pair on channel 1 is the counter-check, showing that the option is not on for all
    // tunnel sockets.
    TunnelListener datagram(port, 2, IPPROTO_UDP);

    ProbeChannel wished;
    ConnectCollecting(wished, TunnelChannel(port, 2, IPPROTO_UDP));
    ProbeChannel ordinary;
    ConnectCollecting(ordinary, TunnelChannel(port, 1));
    ASSERT_TRUE(WaitConnected(wished));
    ASSERT_TRUE(WaitConnected(ordinary));
    ASSERT_EQ(ConnectResult(wished), 0);
    ASSERT_TRUE(datagram.WaitAccepted(1));
    // Accepted(0) is nullptr until an accept has been handled, so both waits must come before it
    // is dereferenced below.
    ASSERT_TRUE(plain.WaitAccepted(1));

    // The description keeps the protocol that was asked for, even though the bytes travel over
    // TCP.
    EXPECT_EQ(dynamic_cast<const ctl::SOCKET_INFO&>(*wished.description).protocol, IPPROTO_UDP);
    EXPECT_TRUE(NoDelayOf(wished));
    EXPECT_TRUE(NoDelayOf(*datagram.Accepted(0)));
    EXPECT_FALSE(NoDelayOf(ordinary));
    EXPECT_FALSE(NoDelayOf(*plain.Accepted(0)));

    wished.SendAll("over tcp");
    ASSERT_TRUE(wished.WaitUntil([](ProbeChannel& c) { return c.ReceivedLocked() == "over tcp"; }));
}

// The tunnel's port serves this computer unless the listener names an address.
TEST(TunnelPort, WithoutAnAddressTheTunnelPortServesThisComputerOnly)
{
    const struct {
        const char* address;
        bool reachedOnOtherAddress;
    } cases[] = {
        {"", false},
        {"0.0.0.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::uint16_t port = FreePort();
        TunnelListener listener(port, 1, IPPROTO_TCP, c.address);
        // 127.0.0.2 reaches this computer too, but not the loopback address
        // 127.0.0.1 alone.
        RawConnection other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(other.Connect(port, "127.0.0.2"), c.reachedOnOtherAddress);
        RawConnection local = RawConnection::To(port);
        local.Write(BytesOf(ctl::TPMessage(1, 1, 0)));
        EXPECT_EQ(local.Read(16), BytesOf(ctl::TPMessage(2, 1, 0)));
    }
}

// Connections that never send their open request hold descriptors until the
// open time-out; beyond the limit the one that has waited longest goes.
TEST_F(Tunnel, SilentConnectionsBeyondTheLimitCloseTheOldest)
{
    // Ten minutes for both, so within this test the limit alone can be the reason for a close.
    ctl::TPProcessor::SetOpenTimeout(600000);
    ctl::TPProcessor::SetSweepInterval(600000);
    ctl::TPProcessor::SetPendingOpenLimit(2);
    // A destructor puts the defaults back even when an ASSERT leaves the test early; later tests
    // in the process would otherwise keep the limit of 2.
    struct Defaults {
        ~Defaults()
        {
            ctl::TPProcessor::SetOpenTimeout(ctl::TPProcessor::OpenTimeoutMs);
            ctl::TPProcessor::SetSweepInterval(ctl::TPProcessor::SweepIntervalMs);
            ctl::TPProcessor::SetPendingOpenLimit(ctl::TPProcessor::PendingOpenLimit);
        }
    } defaults;
    TunnelListener listener(port, 2);

    std::vector<RawConnection> silent;
    silent.push_back(RawConnection::To(port));
    silent.push_back(RawConnection::To(port));
    silent.push_back(RawConnection::To(port));
    // With a limit of 2, the third connection makes one too many, and the first has waited
    // longest.
    EXPECT_TRUE(silent[0].SeesClose());
    // The two younger ones still wait and are served.
    for (std::size_t i = 1; i < silent.size(); ++i) {
        silent[i].Write(RequestChannel2);
        EXPECT_EQ(silent[i].Read(16), ReplyChannel2Accepted) << i;
    }
    EXPECT_TRUE(listener.WaitAccepted(2));
}

// The owners' handlers that the processor runs may throw: reported, their
// socket closed, and the tunnel goes on.
TEST_F(Tunnel, AThrowingOwnerHandlerIsReportedAndItsSocketClosed)
{
    ReportLog reports;
    TunnelListener listener(port, 2);

    ProbeChannel client;
    // Set before ConnectCollecting, which connects at once but leaves onConnect as it is.
    client.onConnect = [](ProbeChannel&, std::int32_t) { throw std::runtime_error("no thanks"); };
    ConnectCollecting(client, TunnelChannel(port, 2));
    ASSERT_TRUE(reports.WaitFor("Tunnel handler OnConnect ended by an exception: no thanks"));
    // The identifier is 0 once the client's socket has been closed.
    EXPECT_EQ(client.socketId.load(), 0);
    ASSERT_TRUE(listener.WaitAccepted(1));
    // The server side had accepted normally and sees the client's close as its own 'X'.
    EXPECT_TRUE(listener.Accepted(0)->WaitUntil([](ProbeChannel& c) { return c.CountLocked('X') == 1; }));

    ProbeChannel refusing;
    // Throws without accepting, so no channel takes over the connection, and the tunnel has to
    // close it.
    refusing.onAccept = [](ProbeChannel&, std::int32_t) { throw std::runtime_error("not now"); };
    ctl::SOCKET_INFO info = TunnelChannel(port, 3);
    refusing.Listen(info);
    RawConnection connection = RawConnection::To(port);
    connection.Write(RequestChannel3);
    EXPECT_EQ(connection.Read(16).size(), 16u);
    ASSERT_TRUE(reports.WaitFor("Tunnel handler OnAccept ended by an exception: not now"));
    EXPECT_TRUE(connection.SeesClose());
    // The listener was closed: its channel is free.
    ProbeChannel late;
    ConnectCollecting(late, TunnelChannel(port, 3));
    ASSERT_TRUE(WaitConnected(late));
    EXPECT_EQ(ConnectResult(late), 10049);

    // The first channel still serves.
    ProbeChannel next;
    ConnectCollecting(next, TunnelChannel(port, 2));
    ASSERT_TRUE(WaitConnected(next));
    EXPECT_EQ(ConnectResult(next), 0);
}

// The processor runs a listener's OnAccept and a client's OnConnect; a channel
// deleted on another thread meanwhile waits until that handler has returned.
TEST_F(Tunnel, DeletingAChannelWaitsUntilTheProcessorHasLeftItsHandler)
{
    for (const char event : {'A', 'C'}) {
        SCOPED_TRACE(event);
        // A port of its own for each round, so the tunnel of the first round cannot disturb the
        // second.
        const std::uint16_t tunnelPort = FreePort();
        // A plain pointer, because the channel is deleted by the helper below and not by this
        // scope.
        auto* doomed = new ProbeChannel;
        ctl::Event entered(false, true);
        ctl::Event release(false, true);
        std::atomic<bool> deleted{false};
        std::atomic<bool> deletedInHandler{false};
        (event == 'A' ? doomed->onAccept : doomed->onConnect) = [&](ProbeChannel& self, std::int32_t) {
            // Tells the test that the handler is running and then holds it there, so that the
            // delete surely meets a busy handler.
            entered.Set();
            release.Wait();
            // Read after the release: true here would mean that the delete finished while the
            // handler was still inside.
            deletedInHandler = deleted.load();
            // Uses the channel once more, so a memory checker would also notice if it had been
            // freed too early.
            self.Records();
        };
        // Declared outside the branches, so that the other end stays open until the round is over.
        std::unique_ptr<TunnelListener> server;
        std::unique_ptr<RawConnection> peer;
        if (event == 'A') {
            ctl::SOCKET_INFO info = TunnelChannel(tunnelPort, 1);
            doomed->Listen(info);
            peer = std::make_unique<RawConnection>(RawConnection::To(tunnelPort));
            peer->Write(BytesOf(ctl::TPMessage(1, 1, 0)));
        } else {
            server = std::make_unique<TunnelListener>(tunnelPort, 1);
            ctl::SOCKET_INFO info = TunnelChannel(tunnelPort, 1);
            doomed->Connect(info);
        }
        // The delete may start once the handler is known to be inside; before that there would be
        // nothing to wait for.
        ASSERT_EQ(entered.Wait(testbed::PatienceMs), ctl::WaitObject0);
        DeleteElsewhereThenRelease([&] { delete doomed; }, release, deleted);
        EXPECT_FALSE(deletedInHandler) << "the channel was deleted under its running handler";
    }
}

}  // namespace
