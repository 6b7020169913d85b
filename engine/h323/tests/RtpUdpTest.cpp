// The RTP session on loopback UDP sockets: the port search, the datagrams the
// reader takes or drops, the remote addresses and the two shutdowns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <thread>

#include "RtpTestSession.h"
#include "TraceSink.h"
#include "UdpPeer.h"
#include "ctl/Event.h"
#include "h323/RTP_UDP.h"
#include "testbed/common/Patience.h"

namespace h323::testing {
namespace {

const ctl::MemoryBuffer LoopbackIP("\x7F\x00\x00\x01", 4);

ctl::MemoryBuffer IP(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t octets[] = {a, b, c, d};
    return ctl::MemoryBuffer(octets, 4);
}

class RtpUdpTest : public ::testing::Test {
protected:
    TraceSink sink;
};

TEST_F(RtpUdpTest, PortSearchStaysInsideTheRange)
{
    struct Case {
        const char* what;
        std::uint32_t base;
        std::uint32_t maximum;
        std::vector<std::uint16_t> busy;  // ports held by other sockets
        bool opens;
        std::uint32_t dataPort;
    };
    // Each case in a region of its own.
    std::vector<Case> cases;
    const auto add = [&cases](const char* what, int base, int maximum, std::vector<int> busy, bool opens,
                              int dataPort) {
        const std::uint16_t region = UdpPeer::FreeBase();
        const auto at = [region](int offset) { return static_cast<std::uint32_t>(offset < 0 ? -offset : region + offset); };
        Case c{what, at(base), at(maximum), {}, opens, opens ? at(dataPort) : 0};
        for (int port : busy)
            c.busy.push_back(static_cast<std::uint16_t>(at(port)));
        cases.push_back(c);
    };
    // Offsets from the region's even base; negative numbers are absolute ports.
    add("odd base starts one below", 1, 100, {}, true, 0);
    add("busy data port skips the pair", 0, 100, {0}, true, 2);
    add("busy control port skips the pair", 0, 100, {1}, true, 2);
    add("two busy pairs", 0, 100, {0, 3}, true, 4);
    add("the maximum itself is tried", 1, 0, {}, true, 0);
    add("nothing above the maximum", 0, 0, {0}, false, 0);
    add("nothing above the maximum from an odd base", 3, 1, {}, false, 0);
    add("data port 65534 ends the search", -65534, -65535, {}, false, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<UdpPeer>> holders;
        for (std::uint16_t port : c.busy)
            holders.push_back(std::make_unique<UdpPeer>("127.0.0.1", port));
        const std::size_t before = sink.Count("***** RTP_UDP::Open : we have no function to set the socket options!!!\r\n");
        rtp::RTP_UDP session(1);
        ASSERT_EQ(session.Open(LoopbackIP, c.base, c.maximum, 0xB0), c.opens);
        EXPECT_EQ(sink.Count("***** RTP_UDP::Open : we have no function to set the socket options!!!\r\n"),
                  before + (c.opens ? 1 : 0));
        if (!c.opens) {
            // The pair above the maximum was never bound.
            EXPECT_TRUE(c.base > 65533 || UdpPeer::PairFree(static_cast<std::uint16_t>((c.maximum & 0xFFFE) + 2)));
            continue;
        }
        EXPECT_EQ(session.GetLocalDataPort(), c.dataPort);
        EXPECT_EQ(session.GetLocalControlPort(), c.dataPort + 1);
    }
    // The documented default: base 5001 starts at 5000/5001 when that pair is free.
    if (UdpPeer::PairFree(5000)) {
        rtp::RTP_UDP session(1);
        ASSERT_TRUE(session.Open(LoopbackIP, 5001, 6000, 0xB0));
        EXPECT_EQ(session.GetLocalDataPort(), 5000u);
    }
}

TEST_F(RtpUdpTest, SetRemoteSocketInfoTakesTheFirstAddressAndCompletesThePorts)
{
    const ctl::MemoryBuffer A = IP(10, 0, 0, 1);
    const ctl::MemoryBuffer B = IP(10, 0, 0, 2);
    rtp::RTP_UDP session(1);
    struct Step {
        ctl::MemoryBuffer address;
        std::uint32_t port;
        bool data;
        bool answer;
        std::uint32_t dataPort;
        std::uint32_t controlPort;
    };
    const std::vector<Step> steps = {
        {A, 5000, true, true, 5000, 5001},
        {A, 7001, false, true, 5000, 7001},
        {B, 9000, true, true, 5000, 7001},
        {A, 0, true, false, 0, 7001},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(session.SetRemoteSocketInfo(step.address, step.port, step.data), step.answer);
        EXPECT_EQ(session.GetRemoteDataPort(), step.dataPort);
        EXPECT_EQ(session.GetRemoteControlPort(), step.controlPort);
        const ctl::MemoryBuffer remote = session.GetRemoteAddress();
        ASSERT_EQ(remote.size, 4u);
        EXPECT_EQ(remote.data[3], 1);
    }
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::SetRemoteSocketInfo: control channel, new=10.0.0.1:7001, "
                         "local=0.0.0.0:0-0, remote=10.0.0.1:5000-5001\r\n"),
              1u);

    // Only a control port known: the data port is the one below it.
    rtp::RTP_UDP other(1);
    EXPECT_TRUE(other.SetRemoteSocketInfo(A, 5001, false));
    EXPECT_EQ(other.GetRemoteDataPort(), 5000u);
    EXPECT_EQ(other.GetRemoteControlPort(), 5001u);
}

// An event that a reader can wait on beside its datagrams, set once the tests'
// patience runs out: it turns a lost wake-up or a lost datagram into a failed
// read instead of a hang.
struct ReadAlarm {
    ReadAlarm() : alarm([this] { guard.Wait(testbed::PatienceMs); guard.Set(); }) {}
    ~ReadAlarm()
    {
        guard.Set();
        alarm.join();
    }
    ctl::Event guard{false, true};
    std::thread alarm;
};

// A session on loopback with a reading frame, and a peer that sends to it.
class RtpUdpReadTest : public RtpUdpTest {
protected:
    void SetUp() override
    {
        const std::uint16_t base = UdpPeer::FreeBase();
        ASSERT_NE(base, 0);
        ASSERT_TRUE(session.Open(LoopbackIP, base, base + 100, 0xB0));
        ASSERT_TRUE(peer.Valid());
        frame.Allocate(2048);
    }
    std::uint16_t DataPort() const { return static_cast<std::uint16_t>(session.GetLocalDataPort()); }
    std::uint16_t ControlPort() const { return static_cast<std::uint16_t>(session.GetLocalControlPort()); }

    rtp::RTP_UDP session{1};
    UdpPeer peer;
    rtp::RTPFrame frame;
};

TEST_F(RtpUdpReadTest, DatagramsTooSmallOrEmptyAreSkippedAndTheReaderGoesOn)
{
    // A control packet whose length field (5 words) claims more than its 8 bytes.
    ASSERT_TRUE(peer.SendTo(ControlPort(), {0x80, 0xC9, 0x00, 0x05, 0, 0, 0, 1}));
    ASSERT_TRUE(peer.SendTo(DataPort(), {0x80}));
    // An empty datagram wakes the reader without bringing a packet.
    ASSERT_TRUE(peer.SendTo(DataPort(), {}));
    ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(7, 160, 0x4242, false, 0)));
    ASSERT_TRUE(session.ReadData(frame));
    EXPECT_EQ(frame.payloadSize, 0u);
    EXPECT_EQ(frame.SequenceNumber(), 7);
    sink.WaitFor("RTP_UDP\tRTP_UDP::ReadDataPDU - session 1, received data packet too small: 1 bytes\r\n", 1);
    // The control datagram may be served before or after the data ones.
    if (sink.Count("RTP_UDP\tRTP_UDP::ReadControlPDU - session 1, received control packet too small: 8 bytes\r\n") == 0) {
        ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(8, 320, 0x4242, false, 4)));
        ASSERT_TRUE(session.ReadData(frame));
        EXPECT_EQ(frame.payloadSize, 4u);
    }
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::ReadControlPDU - session 1, received control packet too small: 8 bytes\r\n"),
              1u);
    for (const std::string& line : sink.Traces())
        EXPECT_EQ(line.find("read error"), std::string::npos) << line;
}

TEST_F(RtpUdpReadTest, ASecondHostIsIgnoredOnceTheFirstIsKnown)
{
    UdpPeer stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Valid());
    ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(1, 160, 0x4242)));
    ASSERT_TRUE(session.ReadData(frame));
    ASSERT_TRUE(stranger.SendTo(DataPort(), RtpPacket(2, 320, 0x4242)));
    ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(3, 480, 0x4242)));
    ASSERT_TRUE(session.ReadData(frame));
    EXPECT_EQ(frame.SequenceNumber(), 3);
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::ReadDataOrControlPDU - data PDU from incorrect host, is 127.0.0.2 "
                         "should be 127.0.0.1\r\n"),
              1u);
}

TEST_F(RtpUdpReadTest, CloseReadingEndsABlockedReaderOnce)
{
    const auto closes = [&] { return sink.Count("RTP_UDP\tRTP_UDP::Close - session 1, shutting down read\r\n"); };
    const auto shutdowns = [&] { return sink.Count("RTP_UDP\tRTP_UDP::ReadData - session 1, read shutdown\r\n"); };
    // A close while one is still pending adds nothing: one line, and the next
    // read alone ends. (Once a reader has taken a shutdown, a close is a new
    // one, so the two closes go before any reader.)
    session.Close(true);
    session.Close(true);
    EXPECT_EQ(closes(), 1u);
    EXPECT_FALSE(session.ReadData(frame));
    EXPECT_EQ(shutdowns(), 1u);
    // A reader that waits for a packet is ended by the close, once.
    bool answer = true;
    std::thread reader([&] { answer = session.ReadData(frame); });
    session.Close(true);
    reader.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(closes(), 2u);
    EXPECT_EQ(shutdowns(), 2u);
    // The shutdown was taken: a packet is read again, and nothing went on the wire.
    ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(1, 160, 0x4242)));
    EXPECT_TRUE(session.ReadData(frame));
}

// Channels that use one session in turn: each one's stop ends only its own
// reader and leaves nothing behind for the reader that comes next.
TEST_F(RtpUdpReadTest, AReadersOwnStopEndsItAndLeavesTheSessionToTheNext)
{
    for (std::uint16_t turn = 0; turn < 10; ++turn) {
        SCOPED_TRACE(turn);
        ctl::Event stop(false, true);
        bool answer = true;
        std::thread reader([&] { answer = session.ReadDataUntil(frame, stop); });
        stop.Set();
        reader.join();
        EXPECT_FALSE(answer);
        ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(turn, 160, 0x4242)));
        ctl::Event next(false, true);
        ASSERT_TRUE(session.ReadDataUntil(frame, next));
        EXPECT_EQ(frame.SequenceNumber(), turn);
    }
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::ReadData - session 1, read shutdown\r\n"), 0u);
}

// The reader takes a burst datagram after datagram without waiting for the
// socket layer between them; a reader that stops in the middle of a burst
// leaves the rest to the next one, and datagrams after the burst still wake it.
TEST_F(RtpUdpReadTest, BurstsAreReadWholeInOrderAcrossReaders)
{
    // Every read below ends by itself; the guard only turns a lost wake-up into
    // a failure instead of a hang.
    ReadAlarm alarm;
    ctl::Event& guard = alarm.guard;

    const auto burst = [&](std::uint16_t first, std::uint16_t count) {
        for (std::uint16_t i = 0; i < count; ++i)
            ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(static_cast<std::uint16_t>(first + i), 160, 0x4242)));
    };
    std::uint16_t next = 0;
    const auto readNext = [&] {
        ASSERT_TRUE(session.ReadDataUntil(frame, guard));
        EXPECT_EQ(frame.SequenceNumber(), next);
        ++next;
    };
    burst(0, 40);
    for (int i = 0; i < 10; ++i)
        readNext();
    // A reader stopped in the middle of the burst: its stop comes first.
    ctl::Event stop(true, true);
    EXPECT_FALSE(session.ReadDataUntil(frame, stop));
    std::thread other([&] {
        for (int i = 0; i < 30; ++i)
            readNext();
    });
    other.join();
    // Idle, then more: the reader that waits is woken again.
    std::thread waiting([&] { readNext(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    burst(40, 1);
    waiting.join();
    burst(41, 3);
    for (int i = 0; i < 3; ++i)
        readNext();
    EXPECT_FALSE(guard.Wait(0) == ctl::WaitObject0) << "a read waited for a datagram that was there";
}

// A reader held up while a stream goes on finds every datagram when it comes
// back: 400 voice packets are more than the kernel's default receive buffer
// holds (about 256 of this size), fewer than the data socket's asks for, even
// where the kernel caps it at its usual net.core.rmem_max (about 500).
TEST_F(RtpUdpReadTest, AReaderHeldUpWhileAStreamGoesOnFindsEveryPacket)
{
    ReadAlarm alarm;
    ctl::Event& guard = alarm.guard;

    constexpr std::uint16_t Packets = 400;
    for (std::uint16_t i = 0; i < Packets; ++i)
        ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(i, 160, 0x4242)));
    for (std::uint16_t i = 0; i < Packets; ++i) {
        ASSERT_TRUE(session.ReadDataUntil(frame, guard)) << "packet " << i << " of " << Packets << " never came";
        ASSERT_EQ(frame.SequenceNumber(), i);
    }
}

// The reader says which frames have more of their batch behind them, and is
// told once the batch is used up, also when its last datagrams are dropped, so
// that what it held back for them goes on before it waits for the network.
TEST_F(RtpUdpReadTest, MoreWaitingHoldsForTheBatchAndItsEndIsToldWhenTheRestIsDropped)
{
    struct Pause : rtp::RTP_ReadPause {
        void OnReadPause() override
        {
            ++count;
            told.Set();
        }
        std::atomic<int> count{0};
        ctl::Event told{false, true};
    } pause;
    ctl::Event guard(false, true);
    // Sent before the first read: one receive takes them all.
    for (std::uint16_t i = 0; i < 3; ++i)
        ASSERT_TRUE(peer.SendTo(DataPort(), RtpPacket(i, 160, 0x4242)));
    ASSERT_TRUE(peer.SendTo(DataPort(), {0x80, 0x04, 0x00}));
    for (std::uint16_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(session.ReadDataUntil(frame, guard, &pause));
        EXPECT_EQ(frame.SequenceNumber(), i);
        // The dropped datagram still waits behind the third.
        EXPECT_TRUE(session.MoreDataWaiting()) << i;
    }
    pause.told.Reset();
    const int before = pause.count.load();
    bool read = false;
    std::thread reader([&] { read = session.ReadDataUntil(frame, guard, &pause); });
    // The reader drops the runt and, with the batch used up, says so before it
    // waits: the next datagram goes only once it has (without the word, the
    // reader is stopped instead).
    const bool told = pause.told.Wait(testbed::PatienceMs) == ctl::WaitObject0;
    if (told)
        EXPECT_TRUE(peer.SendTo(DataPort(), RtpPacket(3, 160, 0x4242)));
    else
        guard.Set();
    reader.join();
    ASSERT_TRUE(told) << "the reader waited without a word";
    EXPECT_GT(pause.count.load(), before);
    ASSERT_TRUE(read);
    EXPECT_EQ(frame.SequenceNumber(), 3);
    EXPECT_FALSE(session.MoreDataWaiting());
}

TEST_F(RtpUdpReadTest, CloseWritingFailsExactlyOneWrite)
{
    ASSERT_TRUE(session.SetRemoteSocketInfo(LoopbackIP, peer.Port(), true));
    session.Close(false);
    rtp::RTPFrame packet;
    Load(packet, RtpPacket(1, 160, 0x4242));
    EXPECT_FALSE(session.WriteData(packet));
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::WriteData - session 1, write shutdown\r\n"), 1u);
    EXPECT_TRUE(session.WriteData(packet));
    const std::vector<std::uint8_t> received = peer.Receive();
    ASSERT_EQ(received.size(), 16u);
    EXPECT_EQ(received[0], 0x80);
}

// Frames written together go out in order, each numbered as a single write
// numbers it, past the most one system call takes; a write shutdown fails
// just the one frame it meets, and the frames behind it still go.
TEST_F(RtpUdpReadTest, ABatchGoesOutInOrderNumberedAsSingleWritesAndAShutdownFailsOneFrame)
{
    ASSERT_TRUE(session.SetRemoteSocketInfo(LoopbackIP, peer.Port(), true));
    constexpr std::size_t Count = 40;
    std::vector<rtp::RTPFrame> frames(Count);
    std::vector<rtp::RTPFrame*> batch;
    for (std::size_t i = 0; i < Count; ++i) {
        Bytes packet = RtpPacket(static_cast<std::uint16_t>(1000 + i), 160u * static_cast<std::uint32_t>(i), 0x4242);
        packet.back() = static_cast<std::uint8_t>(i);  // which frame it was
        Load(frames[i], packet);
        if (i > 0)
            batch.push_back(&frames[i]);
    }
    ASSERT_TRUE(session.WriteData(frames[0]));
    ASSERT_TRUE(session.WriteDataBatch(batch.data(), 20));
    session.Close(false);
    EXPECT_FALSE(session.WriteDataBatch(batch.data() + 20, batch.size() - 20));
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::WriteData - session 1, write shutdown\r\n"), 1u);

    // Loopback datagrams are queued at the peer by the time their send returns.
    std::vector<Bytes> received;
    for (Bytes next; !(next = peer.Receive(MSG_DONTWAIT)).empty();)
        received.push_back(next);
    ASSERT_EQ(received.size(), Count - 1);
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(received[i].size(), 16u);
        EXPECT_EQ(received[i].back(), i < 21 ? i : i + 1);  // frame 21 met the shutdown
        const std::uint16_t sequence = static_cast<std::uint16_t>(received[i][2] << 8 | received[i][3]);
        const std::uint16_t first = static_cast<std::uint16_t>(received[0][2] << 8 | received[0][3]);
        EXPECT_EQ(sequence, static_cast<std::uint16_t>(first + i));
    }
}

}  // namespace
}  // namespace h323::testing
