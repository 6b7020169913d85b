/*
 * Tests TCP and UDP transports over real loopback sockets, with a plain socket playing the remote
 * side so that exact bytes on the wire can be written and checked. Most tests build a TcpPair,
 * push bytes through one end and compare what ReadPDU or WritePDU makes of them at the other. The
 * H.245 tests go one step further: an open transport makes a listener, a second thread blocks in
 * its accept, and the test then connects, cleans up or closes from outside. Trace lines caught by
 * the sink serve both as expected results and as the signal that the waiting thread has got to its
 * accept.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SocketPeer.h"
#include "TcpPair.h"
#include "TraceSink.h"
#include "ctl/Network.h"
#include "h225/TransportAddress.h"
#include "h225/TransportAddress_ipAddress.h"
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h245/UnicastAddress_iPAddress.h"
#include "h323/H323EndPoint.h"
#include "h323/H323TransportTCP.h"
#include "testbed/common/Patience.h"

namespace h323 {
namespace {

using testing::SocketPeer;
using testing::TcpPair;
using testing::Bytes;

// The bytes stand in the order an address is written, so Octets(192, 0, 2, 1) holds C0 00 02 01
// whatever the byte order of the machine.
ctl::MemoryBuffer Octets(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t octets[4] = {a, b, c, d};
    return ctl::MemoryBuffer(octets, 4);
}

// Copies the used size only, so spare room that Reserve made in the buffer never enters a
// comparison.
Bytes ToBytes(const ctl::MemoryBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.size);
}

// A call that records what its transports ask of it.
class FakeCall : public ControlChannelCall {
public:
    void ClearCallOnTransportFail() override { ++cleared; }
    bool HasAudioBothWays() override { return audioBothWays; }

    // Atomic because the transport may report the failure from the thread that waits in accept
    // while the test reads the count from its own.
    std::atomic<int> cleared{0};
    // A plain bool is enough as long as a test sets it before starting the thread that waits in
    // accept.
    bool audioBothWays = false;
};

// The endpoint puts its own public address into PDUs.
class AdjustingEndPoint : public H323EndPoint {
public:
    void AdjustLocalAddress(ctl::MemoryBuffer& localIP, const ctl::MemoryBuffer&) override
    {
        localIP = Octets(192, 0, 2, 1);
    }
};

class H323TransportTest : public ::testing::Test {
protected:
    // Transports made in a test body refer to this endpoint; as a fixture member it outlives them.
    H323EndPoint endpoint;
    testing::TraceSink sink;
};

TEST_F(H323TransportTest, ReadPDUFramesTpkt)
{
    struct Case {
        const char* name;
        Bytes wire;
        bool ok;
        Bytes pdu;
    };
    // The last two header bytes are the frame's length, high byte first, and count the header
    // itself: 0, 7 means 4 + 3 body bytes. A length of 4 is therefore the smallest valid one, and
    // gives an empty PDU.
    const Case cases[] = {
        {"empty PDU", {3, 0, 0, 4}, true, {}},
        {"three bytes", {3, 0, 0, 7, 0xA, 0xB, 0xC}, true, {0xA, 0xB, 0xC}},
        {"reserved byte ignored", {3, 0x55, 0, 5, 0x42}, true, {0x42}},
        {"length below the header", {3, 0, 0, 3}, false, {}},
        {"wrong version", {4, 0, 0, 4}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPair pair(endpoint);
        ASSERT_TRUE(pair.connected);
        pair.peer.Write(c.wire);
        ctl::MemoryBuffer pdu;
        EXPECT_EQ(pair.transport->ReadPDU(pdu), c.ok);
        if (c.ok) {
            EXPECT_EQ(ToBytes(pdu), c.pdu);
        }
        // Checked after refused frames too: whatever time limit ReadPDU uses for the body, the
        // transport's own read time-out must be in force again when it returns.
        EXPECT_EQ(pair.transport->ReadTimeout(), testbed::PatienceMs);
    }
}

TEST_F(H323TransportTest, FrameWrittenInTwoPiecesReadsWhole)
{
    TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // The length 9 promises five body bytes but only two follow, so ReadPDU has to keep what it
    // has and wait for the other three.
    pair.peer.Write({3, 0, 0, 9, 1, 2});
    std::thread rest([&] {
        // The second piece arrives well after the first has been taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pair.peer.Write({3, 4, 5});
    });
    ctl::MemoryBuffer pdu;
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that is still joinable,
    // which ends the whole process.
    EXPECT_TRUE(pair.transport->ReadPDU(pdu));
    rest.join();
    EXPECT_EQ(ToBytes(pdu), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(H323TransportTest, StalledBodyFailsAfterFiveSeconds)
{
    TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // Length 10 announces six body bytes; two are sent and the rest never come.
    pair.peer.Write({3, 0, 0, 10, 1, 2});
    ctl::MemoryBuffer pdu;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pair.transport->ReadPDU(pdu));
    // Only a lower bound, set 100 ms under the five seconds so that a slightly early timer does
    // not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_EQ(pair.transport->Error(), H323Socket::TimedOut);
}

TEST_F(H323TransportTest, ReaderLearnsAtOnceThatThePeerClosed)
{
    TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // Without a time limit, the failing read below can end only because the close was noticed; a
    // time-out cannot pass for it.
    pair.transport->SetReadTimeout(ctl::Infinite);
    pair.peer.Write({3, 0, 0, 5, 7});
    // Assigning an empty peer drops the old one and with it the remote end of the connection.
    pair.peer = SocketPeer();
    ctl::MemoryBuffer pdu;
    // The frame sent before the close still arrives; the next read fails.
    EXPECT_TRUE(pair.transport->ReadPDU(pdu));
    EXPECT_EQ(ToBytes(pdu), Bytes{7});
    EXPECT_FALSE(pair.transport->ReadPDU(pdu));
}

TEST_F(H323TransportTest, WritePDUSendsWholeFramesUpToTheTpktLimit)
{
    TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);

    ctl::MemoryBuffer largest;
    largest.Reserve(H323TransportTCP::MaximumPDU);
    // Multiplying by 7 runs through all 256 byte values before repeating, so a lost or shifted
    // piece of the body shows up in the comparison.
    for (std::uint32_t i = 0; i < H323TransportTCP::MaximumPDU; ++i)
        largest.data[i] = static_cast<std::uint8_t>(i * 7);
    // Reserve only makes room; the size has to be set by hand for the bytes to count as the PDU.
    largest.size = H323TransportTCP::MaximumPDU;
    ASSERT_TRUE(pair.transport->WritePDU(largest));
    const Bytes frame = pair.peer.Read(65535);
    ASSERT_EQ(frame.size(), 65535u);
    // The length field is full: 65531 body bytes and 4 of header make 65535, or FF FF.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{3, 0, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.end()), ToBytes(largest));

    // Back through ReadPDU, and one byte more is refused without a byte sent.
    pair.peer.Write(frame);
    ctl::MemoryBuffer echoed;
    ASSERT_TRUE(pair.transport->ReadPDU(echoed));
    EXPECT_EQ(ToBytes(echoed), ToBytes(largest));
    // One more body byte would need a frame length of 65536, which no longer fits the two length
    // bytes.
    largest.Reserve(H323TransportTCP::MaximumPDU + 1);
    largest.size = H323TransportTCP::MaximumPDU + 1;
    EXPECT_FALSE(pair.transport->WritePDU(largest));
    ASSERT_TRUE(pair.transport->WritePDU(ctl::MemoryBuffer("\x01", 1)));
    // Anything the refused write had sent would arrive ahead of this frame, so reading exactly 3,
    // 0, 0, 5, 1 proves that nothing went out.
    EXPECT_EQ(pair.peer.Read(5), (Bytes{3, 0, 0, 5, 1}));
}

TEST_F(H323TransportTest, ConcurrentWritersNeverInterleaveFrames)
{
    TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    constexpr int Writers = 3;
    constexpr int Frames = 40;
    constexpr std::uint32_t Size = 20000;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            ctl::MemoryBuffer pdu;
            // Each writer fills its own buffer with its own number, so that every body byte tells
            // who sent it.
            pdu.Reserve(Size);
            pdu.size = Size;
            for (std::uint32_t i = 0; i < Size; ++i)
                pdu.data[i] = static_cast<std::uint8_t>(w);
            for (int f = 0; f < Frames; ++f)
                EXPECT_TRUE(pair.transport->WritePDU(pdu));
        });
    // Reads while the writers are still running, 3 * 40 = 120 frames of 20004 bytes. The order of
    // the writers is left open; only the wholeness of each frame matters.
    for (int f = 0; f < Writers * Frames; ++f) {
        const Bytes frame = pair.peer.Read(Size + 4);
        ASSERT_EQ(frame.size(), Size + 4);
        ASSERT_EQ(frame[0], 3);
        // The first body byte, just after the four header bytes, names the writer that all the
        // other body bytes must match.
        const std::uint8_t writer = frame[4];
        for (std::size_t i = 4; i < frame.size(); ++i)
            ASSERT_EQ(frame[i], writer) << "frame " << f << " mixes writers at " << i;
    }
    for (auto& writer : writers)
        writer.join();
}

TEST_F(H323TransportTest, SocketLayerFailuresBecomeErrorNumbers)
{
    // The socket layer throws for a closed socket; the stack's sockets answer
    // false with the error number instead.
    TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // The qualified name calls the base class version directly, without virtual dispatch, so only
    // the socket layer's close runs.
    pair.transport->H323Socket::Close();
    EXPECT_FALSE(pair.transport->WritePDU(ctl::MemoryBuffer("\x01", 1)));
    EXPECT_EQ(pair.transport->Error(), 10038);

    H323UDPSocket udp;
    ctl::SOCKET_INFO info;
    info.family = AF_INET;
    info.socketType = SOCK_DGRAM;
    info.kind = ctl::SOCKET_INFO::Overlapped;
    info.address = "127.0.0.1";
    // The socket is opened first so that the calls below meet one that was closed, not one that
    // never existed.
    ASSERT_TRUE(udp.Listen(info));
    udp.Close();
    unsigned char datagram[16];
    ctl::MemoryBuffer from;
    std::uint32_t port = 0;
    EXPECT_FALSE(udp.ReadFrom(datagram, sizeof datagram, from, port));
    EXPECT_EQ(udp.Error(), 10038);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    EXPECT_FALSE(udp.WriteTo("x", 1, to));

    // A port that is taken fails Listen with its number and leaves the socket closed.
    SocketPeer busy = SocketPeer::Listen(0);
    H323Socket listener;
    ctl::SOCKET_INFO taken;
    taken.family = AF_INET;
    taken.socketType = SOCK_STREAM;
    taken.protocol = IPPROTO_TCP;
    taken.kind = ctl::SOCKET_INFO::Overlapped;
    taken.address = "127.0.0.1";
    taken.port = busy.Port();
    EXPECT_FALSE(listener.Listen(taken));
    EXPECT_EQ(listener.Error(), 10048);
    EXPECT_FALSE(listener.IsOpen());
}

TEST_F(H323TransportTest, ConnectToARefusedPortFailsAtOnce)
{
    // Nothing listens on this port, so the loopback interface refuses the connection instead of
    // leaving it unanswered.
    const std::uint16_t port = SocketPeer::FreePort();
    H323TransportTCP transport(&endpoint, Octets(0, 0, 0, 0), false);
    transport.SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(port)));
    EXPECT_FALSE(transport.Connect());
    EXPECT_EQ(transport.Error(), 10061);
    // The trace must carry the same number as Error(), and appear exactly once.
    EXPECT_EQ(sink.Count("H323TCP\tH323TransportTCP::Connect - could not connect to 127.0.0.1:" +
                         std::to_string(port) + ", error 10061\r\n"),
              1u);
}

TEST_F(H323TransportTest, ConnectToAFullBacklogEndsAfterAHundredPolls)
{
    SocketPeer listener = SocketPeer::Listen(0, 0);
    // Fill the queue: further handshakes are dropped and never complete.
    std::vector<SocketPeer> queued;
    // The vector keeps these attempts alive during the test; dropping them could free room in the
    // queue and let the connection under test succeed.
    for (int i = 0; i < 3; ++i)
        queued.push_back(SocketPeer::StartConnect(listener.Port()));
    H323TransportTCP transport(&endpoint, Octets(0, 0, 0, 0), false);
    transport.SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(listener.Port())));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transport.Connect());
    // A hundred polls in 5000 ms come to 50 ms each. The bound shows that Connect used up its
    // polls and did not fail early as for a refused port.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(sink.Count("H323TCP\tH323TransportTCP::Connect - could not connect to 127.0.0.1:" +
                         std::to_string(listener.Port()) + ", error 10060\r\n"),
              1u);
    EXPECT_FALSE(transport.IsOpen());
}

TEST_F(H323TransportTest, ConnectedTransportFillsSignalAndMediaAddresses)
{
    AdjustingEndPoint adjusting;
    // Built on the adjusting endpoint, not the fixture's, so that the address hook takes part. The
    // endpoint is declared first and so outlives the pair.
    TcpPair pair(adjusting);
    ASSERT_TRUE(pair.connected);
    H323TransportTCP& transport = *pair.transport;
    // The socket's own address, never the computer name's.
    EXPECT_EQ(transport.LocalAddress().HostText(), "127.0.0.1");
    const std::uint32_t localPort = transport.LocalPort();
    EXPECT_NE(localPort, 0u);
    EXPECT_EQ(transport.RemotePort(), pair.listener.Port());
    // The trace shows the socket's real address; the replacement from the hook appears only in the
    // addresses filled for PDUs.
    EXPECT_EQ(sink.Count("H323TCP\tH323TransportTCP::OnOpen - started connection to  127.0.0.1:" +
                         std::to_string(pair.listener.Port()) + " (me = 127.0.0.1:" + std::to_string(localPort) +
                         ")\r\n"),
              1u);

    h225::TransportAddress local;
    // True asks for the local side, whose address the hook replaces while the port stays as it is.
    // False, below, asks for the remote side, which is left unchanged.
    transport.FillSignalAddress(local, true);
    EXPECT_EQ(H323TransportAddress(local), "ip$192.0.2.1:" + std::to_string(localPort));
    h225::TransportAddress remote;
    transport.FillSignalAddress(remote, false);
    EXPECT_EQ(H323TransportAddress(remote), "ip$127.0.0.1:" + std::to_string(pair.listener.Port()));

    // The two named values are markers that are replaced by the connection's real ports; any
    // ordinary number, such as 5000, is passed on unchanged.
    const std::pair<std::uint32_t, std::uint32_t> ports[] = {
        {H323TransportIP::LocalPortValue, localPort},
        {H323TransportIP::RemotePortValue, pair.listener.Port()},
        {5000, 5000},
    };
    for (const auto& [asked, expected] : ports) {
        h245::TransportAddress media;
        transport.FillMediaAddress(media, asked);
        ASSERT_NE(media.GetUnicastAddress(), nullptr);
        const h245::UnicastAddress_iPAddress* ip = media.GetUnicastAddress()->GetUnicastAddress_iPAddress();
        ASSERT_NE(ip, nullptr);
        // The address is the adjusted local one in every case, even when the remote port was asked
        // for.
        EXPECT_EQ(ToBytes(ip->network.GetValue()), (Bytes{192, 0, 2, 1}));
        EXPECT_EQ(static_cast<std::uint32_t>(ip->tsapIdentifier.GetValue()), expected) << asked;
    }
}

TEST_F(H323TransportTest, ListenerWithEveryPortBusyStaysClosedAndClearsTheCall)
{
    // Three consecutive busy ports.
    std::vector<SocketPeer> busy;
    std::uint16_t base = 0;
    // The system picks the first port and the next two may be in use already; then all are
    // released and the search starts again from another port.
    for (int attempt = 0; attempt < 50 && busy.size() < 3; ++attempt) {
        busy.clear();
        busy.push_back(SocketPeer::Listen(0));
        base = busy[0].Port();
        // The upper limit keeps the cast from wrapping: from base 65535 the next port would be
        // 65536, so the loop stops and the attempt counts as failed.
        for (int i = 1; i < 3 && base + i <= 0xFFFF; ++i) {
            SocketPeer next = SocketPeer::Listen(static_cast<std::uint16_t>(base + i));
            if (!next.Valid())
                break;
            busy.push_back(std::move(next));
        }
    }
    ASSERT_EQ(busy.size(), 3u);
    // The range allowed to the endpoint is exactly the three busy ports, which leaves the listener
    // none to take.
    endpoint.tcpPortBase = base;
    endpoint.tcpPortMaximum = base + 2u;

    TcpPair pair(endpoint);
    FakeCall call;
    EXPECT_EQ(pair.transport->OpenControlListener(call), nullptr);
    EXPECT_EQ(call.cleared, 1);
    // The port in the trace is one past the maximum: with base 40000 the range ends at 40002 and
    // the trace says 40003.
    EXPECT_EQ(sink.Count("H225\tH323TransportTCP::H323TransportTCP - TCP Listen for H245 failed; error = 10048 "
                         "127.0.0.1:" +
                         std::to_string(base + 3) + "\r\n"),
              1u);
}

TEST_F(H323TransportTest, ControlListenerAcceptsThePeersConnection)
{
    TcpPair pair(endpoint);
    FakeCall call;
    std::unique_ptr<H323Transport> control = pair.transport->OpenControlListener(call);
    ASSERT_NE(control, nullptr);
    auto& listening = static_cast<H323TransportTCP&>(*control);
    EXPECT_TRUE(listening.IsListening());
    const std::uint32_t port = listening.LocalPort();
    EXPECT_EQ(sink.Count("H225\tH323TransportTCP::H323TransportTCP - TCP Listen for H245 on 127.0.0.1:" +
                         std::to_string(port) + "\r\n"),
              1u);

    std::atomic<bool> accepted{false};
    std::thread waiter([&] { accepted = listening.AcceptControlChannel(call); });
    // The peer connects only after the waiter has announced its wait, so the test covers an accept
    // that starts before the connection arrives.
    sink.WaitFor("H245\tH323TransportTCP::AcceptControlChannel - TCP Accept wait\r\n", 1);
    SocketPeer peer = SocketPeer::Connect(static_cast<std::uint16_t>(port));
    waiter.join();
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(listening.IsOpen());
    // The same object turns from listener into open connection, which is why the PDU below is read
    // from it and not from a new transport.
    EXPECT_FALSE(listening.IsListening());
    EXPECT_EQ(call.cleared, 0);
    peer.Write({3, 0, 0, 6, 0xAB, 0xCD});
    listening.SetReadTimeout(testbed::PatienceMs);
    ctl::MemoryBuffer pdu;
    ASSERT_TRUE(listening.ReadPDU(pdu));
    EXPECT_EQ(ToBytes(pdu), (Bytes{0xAB, 0xCD}));
    // An open transport accepts nothing more.
    EXPECT_TRUE(listening.AcceptControlChannel(call));
}

TEST_F(H323TransportTest, CleanUpDuringTheAcceptWaitEndsItAtOnce)
{
    for (const bool audioBothWays : {false, true}) {
        SCOPED_TRACE(audioBothWays);
        TcpPair pair(endpoint);
        FakeCall call;
        call.audioBothWays = audioBothWays;
        std::unique_ptr<H323Transport> control = pair.transport->OpenControlListener(call);
        ASSERT_NE(control, nullptr);
        // Starts as true so that the check for false at the end can pass only if the accept really
        // returned false.
        std::atomic<bool> accepted{true};
        // A thread's join has no time limit; the future gives the test one, so that a late end is
        // reported as a failure.
        std::promise<void> ended;
        std::future<void> end = ended.get_future();
        // The sink keeps traces from the earlier round. The second round starts with one such line
        // and must wait for two, or it would clean up before its own waiter is ready.
        const auto waits = sink.Count("H245\tH323TransportTCP::AcceptControlChannel - TCP Accept wait\r\n");
        std::thread waiter([&] {
            accepted = control->AcceptControlChannel(call);
            ended.set_value();
        });
        sink.WaitFor("H245\tH323TransportTCP::AcceptControlChannel - TCP Accept wait\r\n", waits + 1);
        control->CleanUpOnTermination();
        // Left alone, the accept wait ends by its own time-out after 30 s with
        // the same failure: the clean-up must end it long before that. Half
        // the wait is far above what ending it takes on a loaded machine.
        EXPECT_EQ(end.wait_for(std::chrono::seconds(15)), std::future_status::ready)
            << "the clean-up did not end the accept wait";
        waiter.join();
        EXPECT_FALSE(accepted);
        EXPECT_EQ(control->Error(), H323Socket::AcceptFailed);
        // A failed control channel clears the call only if audio does not already flow both ways;
        // a call with working audio goes on without it.
        EXPECT_EQ(call.cleared, audioBothWays ? 0 : 1);
        EXPECT_GE(sink.Count("H245\tH323TransportTCP::AcceptControlChannel - accept for H245 failed, error = "
                             "10013\r\n"),
                  1u);
    }
}

TEST_F(H323TransportTest, DestroyingAListenerWakesItsWaiter)
{
    TcpPair pair(endpoint);
    FakeCall call;
    std::unique_ptr<H323Transport> control = pair.transport->OpenControlListener(call);
    ASSERT_NE(control, nullptr);
    auto& listening = static_cast<H323TransportTCP&>(*control);
    std::atomic<bool> accepted{true};
    std::thread waiter([&] { accepted = listening.AcceptControlChannel(call); });
    sink.WaitFor("H245\tH323TransportTCP::AcceptControlChannel - TCP Accept wait\r\n", 1);
    // Closing from outside ends the wait; the transport then goes safely.
    listening.Close();
    // The waiter uses the transport by reference, so it must have finished before reset destroys
    // the object.
    waiter.join();
    control.reset();
    EXPECT_FALSE(accepted);
}

}  // namespace
}  // namespace h323
