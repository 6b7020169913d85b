/*
 * Runs a session over the fake transport and checks what it writes and how it judges what it
 * receives. Send passes a frame through WriteData, which lets the session rewrite it and emit
 * control packets before the frame is recorded; Receive hands a frame straight to the session and
 * returns its verdict. Time and random numbers come from the test environment, so sequence
 * numbers, report contents and timeouts are exact. Each environment must be built before its
 * session, which draws its SSRC first and its sequence number second.
 */
#include <gtest/gtest.h>

#include <string>

#include "RtpTestSession.h"
#include "TraceSink.h"

namespace h323::testing {
namespace {

using rtp::PacketIgnore;
using rtp::PacketProcess;

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads a big-endian word without a bounds check, so the packet must hold at least at + 4 bytes.
// The first byte is widened before the shift because a promoted int could overflow into its sign
// bit.
std::uint32_t Word(const Bytes& packet, std::size_t at)
{
    return static_cast<std::uint32_t>(packet[at]) << 24 | packet[at + 1] << 16 | packet[at + 2] << 8 | packet[at + 3];
}

// True also covers a frame the session chose to ignore, so tests that need proof of sending look
// at the recorded data.
bool Send(RtpTestSession& session, const Bytes& packet)
{
    rtp::RTPFrame frame;
    Load(frame, packet);
    return session.WriteData(frame);
}

rtp::PacketStatus Receive(RtpTestSession& session, const Bytes& packet)
{
    rtp::RTPFrame frame;
    Load(frame, packet);
    return session.OnReceiveData(frame);
}

TEST(RtpSessionTest, FirstFrameGoesOutRenumberedAfterItsSourceDescription)
{
    // The first number becomes the SSRC. The first frame sent carries 0x8000, one past the second
    // number.
    RtpTestEnvironment environment({0x1234, 0x7FFF});
    RtpTestSession session;
    session.failControl = true;
    const Bytes frame = {0x80, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x03, 0xE8, 0x11, 0x22, 0x33, 0x44, 0xDE, 0xAD, 0xBE, 0xEF};
    // A failed control write aborts the frame without counting it.
    EXPECT_FALSE(Send(session, frame));
    EXPECT_EQ(session.GetPacketsSent(), 0u);
    session.failControl = false;
    ASSERT_TRUE(Send(session, frame));

    ASSERT_EQ(session.control.size(), 1u);
    // The length of 9 words means 40 bytes: 8 for header and SSRC, 17 for the CNAME item, 12 for
    // the TOOL item and three zeros for END and padding. The part behind the @ is the host name
    // supplied by the test session.
    const Bytes sdes = Join({{0x81, 0xCA, 0x00, 0x09, 0x00, 0x00, 0x12, 0x34, 0x01, 0x0F},
                             Text("Local User@HOST"),
                             {0x06, 0x0A},
                             Text("Local User"),
                             {0x00, 0x00, 0x00}});
    EXPECT_EQ(session.control[0], sdes);
    // Only the sequence number and SSRC are replaced; payload type, timestamp and payload pass
    // through unchanged.
    ASSERT_EQ(session.data.size(), 1u);
    EXPECT_EQ(session.data[0],
              (Bytes{0x80, 0x04, 0x80, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF}));

    // The 32769th frame wraps to 0.
    for (int i = 1; i < 32769; ++i)
        ASSERT_TRUE(Send(session, frame));
    // The first frame had 32768, and 32768 more bring it to 65536, which is 0 in 16 bits.
    EXPECT_EQ(session.data.back()[2], 0);
    EXPECT_EQ(session.data.back()[3], 0);
}

TEST(RtpSessionTest, SenderReportFollowsEveryHundredCountedFrames)
{
    RtpTestEnvironment environment({0x1234, 0});
    RtpTestSession session;
    const Bytes plain = RtpPacket(1, 160, 99);
    const Bytes marked = RtpPacket(1, 160, 99, true);
    ASSERT_TRUE(Send(session, plain));  // the first frame is not counted
    // Marked frames do not bring the next report closer, yet they appear in its totals: 1 + 20 +
    // 100 = 121 packets.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Send(session, marked));
    for (int i = 0; i < 99; ++i) {
        environment.clock.now += 20;
        ASSERT_TRUE(Send(session, plain));
    }
    EXPECT_EQ(session.control.size(), 1u) << "only the source description so far";
    environment.clock.now += 20;
    // This is the hundredth counted frame, and the report it triggers already includes it.
    ASSERT_TRUE(Send(session, plain));
    ASSERT_EQ(session.control.size(), 2u);
    const Bytes& report = session.control[1];
    ASSERT_EQ(report.size(), 28u);
    EXPECT_EQ(report[0], 0x80);
    EXPECT_EQ(report[1], 200);
    EXPECT_EQ(Word(report, 4), 0x1234u);
    EXPECT_EQ(Word(report, 20), 121u);      // packets
    EXPECT_EQ(Word(report, 24), 121u * 4);  // octets

    // Once a frame was received, the report carries a block for its source.
    ASSERT_EQ(Receive(session, RtpPacket(500, 8000, 0xABCD)), PacketProcess);
    // The clock stands still here, so the report must come from the number of frames and not from
    // elapsed time.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Send(session, plain));
    ASSERT_EQ(session.control.size(), 3u);
    // The 24-byte block follows the 28 bytes of a plain sender report, so its SSRC is at offset
    // 28.
    EXPECT_EQ(session.control[2].size(), 52u);
    EXPECT_EQ(session.control[2][0], 0x81);
    EXPECT_EQ(Word(session.control[2], 28), 0xABCDu);
}

// The two lists run in parallel: each sequence number needs its status at the same index.
struct ReceiveCase {
    const char* name;
    std::vector<std::uint16_t> sequences;
    std::vector<rtp::PacketStatus> statuses;
    std::uint32_t lost;
    std::uint32_t outOfOrder;
};

TEST(RtpSessionTest, ReceivedSequenceNumbersCompareModulo65536)
{
    // Losses are the numbers skipped between accepted frames: from 65535 to 2, the frames 0 and 1
    // are missing. A repeated number is ignored and counted as out of order.
    std::vector<ReceiveCase> cases = {
        {"one lost", {10, 11, 13}, {PacketProcess, PacketProcess, PacketProcess}, 1, 0},
        {"one out of order", {10, 11, 11}, {PacketProcess, PacketProcess, PacketIgnore}, 0, 1},
        {"wrap", {65534, 65535, 0, 1}, {PacketProcess, PacketProcess, PacketProcess, PacketProcess}, 0, 0},
        {"two lost over the wrap", {65535, 2}, {PacketProcess, PacketProcess}, 2, 0},
        {"late frame after the wrap", {65535, 0, 65535}, {PacketProcess, PacketProcess, PacketIgnore}, 0, 1},
    };
    // After 101 the stream jumps back to 50. Eleven frames, 50 to 60, are ignored, then 61 is
    // accepted as the new position, and the jump adds nothing to the losses.
    ReceiveCase resync{"eleven out of order resynchronise", {100, 101}, {PacketProcess, PacketProcess}, 0, 11};
    for (std::uint16_t s = 50; s <= 60; ++s) {
        resync.sequences.push_back(s);
        resync.statuses.push_back(PacketIgnore);
    }
    resync.sequences.push_back(61);
    resync.statuses.push_back(PacketProcess);
    cases.push_back(resync);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RtpTestEnvironment environment({1, 1});
        RtpTestSession session;
        for (std::size_t i = 0; i < c.sequences.size(); ++i)
            EXPECT_EQ(Receive(session, RtpPacket(c.sequences[i], 0, 77)), c.statuses[i]) << i;
        EXPECT_EQ(session.GetPacketsLost(), c.lost);
        EXPECT_EQ(session.GetPacketsOutOfOrder(), c.outOfOrder);
    }
}

TEST(RtpSessionTest, OtherVersionsAndSourcesAreIgnored)
{
    RtpTestEnvironment environment({1, 1});
    TraceSink sink;
    RtpTestSession session;
    // A first byte of 0x40 has version 1 in its top two bits, and such a frame is not even counted
    // as received.
    EXPECT_EQ(Receive(session, RtpPacket(1, 0, 77, false, 4, 0x40)), PacketIgnore);
    EXPECT_TRUE(sink.Traces().empty()) << "a version-1 frame leaves no trace";
    EXPECT_EQ(session.GetPacketsReceived(), 0u);

    EXPECT_EQ(Receive(session, RtpPacket(1, 0, 77)), PacketProcess);
    environment.clock.now += 1000;
    // Interleaved sources stay dropped while the first one talks.
    EXPECT_EQ(Receive(session, RtpPacket(900, 0, 88)), PacketIgnore);
    EXPECT_EQ(sink.Count("RTP\tRTP_Session::OnReceiveData - packet from SSRC=88 ignored, expecting SSRC=77\r\n"), 1u);
    // This frame restarts the silence period of the locked source. 1999 ms later another source is
    // still refused, and at exactly 2000 ms it takes over; the refused frames in between do not
    // extend the wait.
    EXPECT_EQ(Receive(session, RtpPacket(2, 0, 77)), PacketProcess);
    environment.clock.now += 1999;
    EXPECT_EQ(Receive(session, RtpPacket(901, 0, 88)), PacketIgnore);
    // Two seconds without the locked source: a restarted stream takes over.
    environment.clock.now += 1;
    EXPECT_EQ(Receive(session, RtpPacket(902, 0, 88)), PacketProcess);
    EXPECT_EQ(session.GetRemoteSsrc(), 88u);
    EXPECT_EQ(sink.Count("RTP\tRTP_Session::OnReceiveData - SSRC=77 silent for 2000 ms, taking over SSRC=88\r\n"), 1u);
    EXPECT_EQ(Receive(session, RtpPacket(903, 0, 88)), PacketProcess);
    EXPECT_EQ(Receive(session, RtpPacket(3, 0, 77)), PacketIgnore);
    // The jump from 2 to 902 is no loss, because numbering starts afresh with the new source.
    EXPECT_EQ(session.GetPacketsLost(), 0u);
}

TEST(RtpSessionTest, ReceiveOnlySessionReportsLossesOfTheInterval)
{
    RtpTestEnvironment environment({0x55, 1});
    RtpTestSession session;
    const std::uint32_t last = ReceiveStreamMissingEveryTenth(session, environment.clock);
    ASSERT_EQ(session.control.size(), 1u);
    const Bytes& report = session.control[0];
    // Four bytes of header, the reporter's SSRC and one 24-byte block; there is no sender part
    // because the session never sent data.
    ASSERT_EQ(report.size(), 32u);
    EXPECT_EQ(report[0], 0x81);
    EXPECT_EQ(report[1], 201);
    EXPECT_EQ(Word(report, 4), 0x55u);
    EXPECT_EQ(Word(report, 8), 0x4242u);
    // One frame in ten is lost, and the fraction is in 256ths: 256 / 10 = 25.6, cut to 25.
    EXPECT_EQ(report[12], 25) << "fraction lost";
    // The top byte of this word is the fraction, so the mask keeps the 24-bit total. Each number
    // ending in 9 is missing, so if the last is 100, ten are lost.
    EXPECT_EQ(Word(report, 12) & 0xFFFFFF, last / 10) << "cumulative lost";
    EXPECT_EQ(Word(report, 16), last) << "extended highest sequence";
    EXPECT_EQ(Word(report, 20), 0u) << "jitter";
    // Both sender report fields, the last stamp and the delay since it, are zero because the
    // stream contains no sender report.
    EXPECT_EQ(Word(report, 24), 0u);
    EXPECT_EQ(Word(report, 28), 0u);
}

TEST(RtpSessionTest, JitterFollowsTheArrivalIntervals)
{
    RtpTestEnvironment environment({1, 1});
    RtpTestSession session;
    // Arrivals alternate 10 and 30 ms apart for 20 ms of timestamps each.
    for (std::uint16_t s = 0; s < 200; ++s) {
        // At 160 units per 20 ms, an arrival 10 ms early or late is off by 10 * 8 = 80 units.
        environment.clock.now += s % 2 ? 30 : 10;
        Receive(session, RtpPacket(s, 160u * s, 9));
    }
    // |D| is 80 units each time: the estimate approaches 80.
    EXPECT_GT(session.GetJitterLevel(), 70u);
    // The estimate climbs from below towards a constant deviation, so it may fall short of 80 but
    // must not pass it.
    EXPECT_LE(session.GetJitterLevel(), 80u);
}

}  // namespace
}  // namespace h323::testing
