/*
 * Checks one relayed frame from two sides: the bytes the peer received and the fields tshark reads
 * from a capture of the same traffic. The test starts a call against a media server double, looks
 * up the peer's receiving port, then records the wire while one frame is injected. That port both
 * tells tshark what to decode as RTP and picks the packets to compare.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvex/media/testing/RelayCall.h"
#include "x691/testing/TsharkOracle.h"
#include "h323/H323Connection.h"
#include "h323/RTPChannel.h"
#include "h323/RTP_UDP.h"
#include "testbed/common/Patience.h"
#include "testbed/wire/WireRecorder.h"

namespace {

using media_testing::Example;
using media_testing::RelayCall;
using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

// The UDP port the peer reads the session's RTP on.
std::uint32_t PeerDataPort(testbed::H323Peer& peer, unsigned session)
{
    h323::H323Connection* connection = peer.CurrentConnection();
    if (connection == nullptr)
        return 0;
    // The session may have a channel under either flag, so both are tried and the channel's own
    // direction decides.
    for (const bool fromRemote : {true, false}) {
        auto* channel = dynamic_cast<h323::RTPChannel*>(connection->FindChannel(session, fromRemote));
        if (channel && channel->GetDirection() == h323::H323Channel::IsReceiver)
            if (auto* udp = dynamic_cast<rtp::RTP_UDP*>(&channel->GetSession()))
                return udp->GetLocalDataPort();
    }
    // Zero stands for no receiving RTP channel over UDP; the test stops on it.
    return 0;
}

// A frame the media server sends on stream 1 leaves the relay towards the
// conferencing application as RTP that tshark reads: the payload type kept,
// the sequence number and source those of the relay's session.
TEST(RelayTshark, AFrameOfStream1LeavesAsRtp)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    media_testing::OpenCodecAndLogs();
    testbed::MediaServerDouble server;
    server.Start();
    RelayCall call("C0FE0000-0000-4000-8000-0000000000C1");
    call.Start(server, true, false, false);
    const std::uint32_t port = PeerDataPort(*call.peer, 1);
    ASSERT_NE(port, 0u);
    std::vector<std::vector<std::uint8_t>> arrived;
    {
        // Recording has to begin before the frame is injected, or the capture could miss it.
        testbed::WireRecorder recorder;
        ASSERT_EQ(server.Inject(1, Example), 1u);
        arrived = call.peer->WaitForMedia(1, 1, testbed::PatienceMs);
        call.Stop();
        // The process id keeps test processes running at once from sharing a file.
        const std::string capture =
            (std::filesystem::temp_directory_path() / ("relay-" + std::to_string(::getpid()) + ".pcap")).string();
        ASSERT_TRUE(recorder.WriteCapture(capture));
        // RTP has no fixed port, so tshark is told to decode this one as RTP.
        const std::vector<TsharkResult> frames =
            TsharkOracle::DecodeCapture(capture, {"udp.port==" + std::to_string(port) + ",rtp"});
        // Removed before the checks below, since a failing ASSERT returns at once.
        std::filesystem::remove(capture);
        ASSERT_EQ(arrived.size(), 1u);
        std::vector<const TsharkResult*> rtp;
        for (const TsharkResult& frame : frames)
            if (!frame.Show("rtp.seq").empty() && frame.Show("udp.dstport") == std::to_string(port))
                rtp.push_back(&frame);
        ASSERT_EQ(rtp.size(), 1u);
        EXPECT_TRUE(rtp[0]->Clean()) << (rtp[0]->problems.empty() ? "did not run" : rtp[0]->problems.front());
        EXPECT_EQ(rtp[0]->Show("rtp.p_type"), "4");
        const auto& packet = arrived[0];
        // The sequence number is big-endian in bytes 2 and 3: 0x01, 0x02 gives 258.
        EXPECT_EQ(rtp[0]->Show("rtp.seq"), std::to_string(packet[2] << 8 | packet[3]));
        char ssrc[16];
        std::snprintf(ssrc, sizeof ssrc, "0x%02x%02x%02x%02x", packet[8], packet[9], packet[10], packet[11]);
        EXPECT_EQ(rtp[0]->Show("rtp.ssrc"), ssrc);
        EXPECT_NE(rtp[0]->Show("rtp.ssrc"), "0x11223344");
    }
}

}  // namespace
