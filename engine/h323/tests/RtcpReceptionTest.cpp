/*
 * Feeds hand-built RTCP datagrams to a session and compares the traces its handlers post with the
 * expected text, since the trace is the visible result of receiving a control packet here. Block
 * and Join assemble the datagrams, and ReceiveControl runs each one through a fresh session, so no
 * case sees state left by another. The session manager test uses the same trace sink to see when a
 * shared session is destroyed and whether it prints final statistics. In each test the environment
 * and the sink must exist before the session they observe and outlive it.
 */
#include <gtest/gtest.h>

#include <string>

#include "RtpTestSession.h"
#include "TraceSink.h"

namespace h323::testing {
namespace {

// A received datagram: the frame's block is exactly the datagram.
std::vector<std::string> ReceiveControl(const Bytes& datagram)
{
    // The scripted numbers must be in place before the session exists, because its constructor
    // draws its SSRC and first sequence number from the installed source.
    RtpTestEnvironment environment({1, 1});
    TraceSink sink;
    RtpTestSession session;
    rtp::RTCPFrame frame;
    // Sizing comes first because it provides the block that the copy writes into, and the block's
    // size is what tells the session where the datagram ends.
    frame.SetSize(static_cast<std::uint32_t>(datagram.size()));
    std::copy(datagram.begin(), datagram.end(), frame.bytes);
    // The status is the same for truncated and unknown packets, so only the trace tells the cases
    // apart.
    EXPECT_EQ(session.OnReceiveControl(frame), rtp::PacketProcess);
    return sink.Traces();
}

// Builds one 24-byte report block: SSRC, fraction lost, cumulative lost, then a fixed highest
// sequence of 7, jitter of 3 and a last-report stamp of 0, and finally the delay. The lost
// argument must hold exactly three bytes, or the later fields shift.
Bytes Block(std::uint32_t ssrc, std::uint8_t fraction, Bytes lost, std::uint32_t dlsr)
{
    Bytes block = {static_cast<std::uint8_t>(ssrc >> 24), static_cast<std::uint8_t>(ssrc >> 16),
                   static_cast<std::uint8_t>(ssrc >> 8), static_cast<std::uint8_t>(ssrc), fraction};
    block.insert(block.end(), lost.begin(), lost.end());
    block.insert(block.end(), {0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 0});
    block.insert(block.end(), {static_cast<std::uint8_t>(dlsr >> 24), static_cast<std::uint8_t>(dlsr >> 16),
                               static_cast<std::uint8_t>(dlsr >> 8), static_cast<std::uint8_t>(dlsr)});
    return block;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(RtcpReceptionTest, EachPacketTypeReachesItsHandler)
{
    const Bytes senderInfo = {0, 0, 0, 5, 0x83, 0xAA, 0x7E, 0x80, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 11};
    // Chosen to give readable numbers in the trace: 0xC0 is 192, the bytes 00 01 80 are 384, and a
    // delay of 65536 units of 1/65536 second prints as 1000 milliseconds.
    const Bytes block = Block(7, 0xC0, {0x00, 0x01, 0x80}, 65536);
    const std::string blockText = "\tssrc=7 fraction=192 lost=384 last_seq=7 jitter=3 lsr=0 dlsr=1000\r\n";
    struct Case {
        const char* name;
        Bytes datagram;
        std::string trace;  // the start of the one trace posted
    };
    // The third and fourth bytes of a datagram give its length in 32-bit words, less one: a
    // receiver report with one block has 32 bytes, so 7. The truncated sender report does hold its
    // 24 bytes of sender data, but its length of 5 admits only 20. Description items are traced by
    // ascending type, so CNAME (1) precedes TOOL (6) although it arrives second. A goodbye reason
    // claiming 200 bytes is cut to the three present, and a length of 200 words on an 8-byte
    // datagram yields the SSRC and no block.
    const Case cases[] = {
        {"receiver report", Join({{0x81, 201, 0, 7, 0, 0, 0, 9}, block}),
         "RTP\tRTP_Session::OnRxReceiverReport: ssrc = 9\r\n" + blockText},
        {"receiver report truncated", {0x81, 201, 0, 0}, "RTP_Session::OnReceiveControl - ReceiverReport packet truncated\r\n"},
        {"sender report", Join({{0x81, 200, 0, 12}, senderInfo, block}), "RTP\tRTP_Session::OnRxSenderReport: ssrc=5 ntp="},
        {"sender report truncated", Join({{0x81, 200, 0, 5}, senderInfo}),
         "RTP_Session::OnReceiveControl - SenderReport packet truncated\r\n"},
        {"report followed by a description is the report alone",
         Join({{0x81, 201, 0, 7, 0, 0, 0, 9}, block, {0x81, 202, 0, 1, 0, 0, 0, 1}}),
         "RTP\tRTP_Session::OnRxReceiverReport: ssrc = 9\r\n" + blockText},
        {"description in ascending item order",
         Join({{0x81, 202, 0, 4, 0, 0, 0, 3, 6, 2, 't', 'l', 1, 3, 'a', '@', 'b', 0, 0, 0}}),
         "RTP\tRTP_Session::OnRxSourceDescription:\r\n\tssrc=3\r\n\t item[0]: type=CNAME data=\"a@b\"\r\n\t "
         "item[1]: type=TOOL data=\"tl\"\r\n"},
        {"second chunk on the next word",
         Join({{0x82, 202, 0, 5, 0, 0, 0, 1, 2, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}}),
         "RTP\tRTP_Session::OnRxSourceDescription:\r\n\tssrc=1\r\n\t item[0]: type=NAME data=\"abc\"\r\n\tssrc=2\r\n"},
        {"goodbye without reason", {0x82, 203, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2},
         "RTP\tRTP_Session::OnRxGoodbye - reason = \"\" srcs = 1 2 \r\n"},
        {"goodbye with reason", {0x82, 203, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 3, 'b', 'y', 'e'},
         "RTP\tRTP_Session::OnRxGoodbye - reason = \"bye\" srcs = 1 2 \r\n"},
        {"reason longer than the packet", {0x81, 203, 0, 2, 0, 0, 0, 1, 200, 'x', 'y', 'z'},
         "RTP\tRTP_Session::OnRxGoodbye - reason = \"xyz\" srcs = 1 \r\n"},
        {"unknown type 199", {0x80, 199, 0, 0}, "RTP_Session::OnReceiveControl - unknown control payload type: 199\r\n"},
        {"unknown type 205", {0x80, 205, 0, 0}, "RTP_Session::OnReceiveControl - unknown control payload type: 205\r\n"},
        {"length past the datagram", {0x81, 201, 0, 200, 0, 0, 0, 9},
         "RTP\tRTP_Session::OnRxReceiverReport: ssrc = 9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> traces = ReceiveControl(c.datagram);
        // Asserting the count first protects the index below and proves that a compound datagram
        // posts nothing for its second packet.
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].substr(0, c.trace.size()), c.trace);
        // An expected text that ends in a newline is the whole trace and must match exactly. The
        // sender report's text stops at "ntp=", so only its beginning is compared.
        if (c.trace.back() == '\n') {
            EXPECT_EQ(traces[0], c.trace);
        }
    }
    // An application-defined packet (204) is accepted without any trace, unlike the unknown types
    // 199 and 205.
    EXPECT_TRUE(ReceiveControl({0x80, 204, 0, 3, 0, 0, 0, 1, 'n', 'a', 'm', 'e', 1, 2, 3, 4}).empty());
}

TEST(RtcpReceptionTest, GoodbyeBreaksItsSourceListAfterSixteen)
{
    // 0x91 is version 2 with a count of 17, and the length of 17 words covers one SSRC each.
    Bytes datagram = {0x91, 203, 0, 17};
    for (std::uint8_t i = 1; i <= 17; ++i)
        datagram.insert(datagram.end(), {0, 0, 0, i});
    const std::vector<std::string> traces = ReceiveControl(datagram);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0],
              "RTP\tRTP_Session::OnRxGoodbye - reason = \"\" srcs = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 \r\n\t17 "
              "\r\n");
}

// Follows the reference count through sharing: adding counts as the first use, so one UseSession
// makes it 2. The session survives two releases that each leave one user and is deleted by the
// third, after which the raw pointer must not be followed.
TEST(RtpSessionManagerTest, SharedSessionGoesWithItsLastUser)
{
    RtpTestEnvironment environment({1, 1});
    TraceSink sink;
    RTP_SessionManager manager;
    EXPECT_EQ(manager.UseSession(1), nullptr);
    auto owned = std::make_unique<RtpTestSession>(1);
    RtpTestSession* session = owned.get();
    manager.AddSession(std::move(owned));
    EXPECT_EQ(manager.UseSession(1), session);
    EXPECT_EQ(session->referenceCount, 2u);
    manager.ReleaseSession(1);
    EXPECT_EQ(sink.Count("RTP\tRTP_SessionManager::ReleaseSession - deleting session  1\r\n"), 0u);
    EXPECT_EQ(manager.UseSession(1), session);
    manager.ReleaseSession(1);
    manager.ReleaseSession(1);
    EXPECT_EQ(sink.Count("RTP\tRTP_SessionManager::ReleaseSession - deleting session  1\r\n"), 1u);
    EXPECT_EQ(manager.UseSession(1), nullptr);
    // Releasing an ID that was never added must be harmless.
    manager.ReleaseSession(7);
    // A session without traffic leaves no final statistics.
    for (const auto& trace : sink.Traces())
        EXPECT_EQ(trace.find("final statistics"), std::string::npos);

    // A single received frame is enough traffic for the destructor to print its statistics, while
    // packetsSent stays 0 because nothing was sent.
    auto busy = std::make_unique<RtpTestSession>(2);
    rtp::RTPFrame frame;
    Load(frame, RtpPacket(1, 0, 5));
    busy->OnReceiveData(frame);
    manager.AddSession(std::move(busy));
    manager.ReleaseSession(2);
    bool final = false;
    // Searching backwards from position 0 can match only at the start of the trace, so this is a
    // prefix test.
    for (const auto& trace : sink.Traces())
        final = final || trace.rfind("RTP_Session::~RTP_Session - final statistics:\r\n\tpacketsSent        = 0\r\n", 0) == 0;
    EXPECT_TRUE(final);
}

}  // namespace
}  // namespace h323::testing
