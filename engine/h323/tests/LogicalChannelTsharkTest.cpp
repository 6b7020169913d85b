// Calls with media to the peer double, recorded on the wire and read back by
// tshark in one run: the fast-start proposals of the Setup, the H.245 opens and
// their acknowledgements, and the RTP and RTCP both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MediaCall.h"
#include "RtpTestSession.h"
#include "WireCapture.h"
#include "testbed/common/Patience.h"
#include "x691/testing/TsharkOracle.h"
#include "h323/RTPChannel.h"
#include "h323/RTP_UDP.h"
#include "testbed/wire/WireRecorder.h"

namespace h323::testing {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

constexpr std::size_t PacketsPerStream = 3;

struct CallKind {
    bool peerFastStart;
    bool video;
};

// One call to establishment with three packets each way on each session; the
// RTP ports of both sides are added to the decode-as list.
void RunCall(const CallKind& kind, TraceSink& sink, std::size_t& acks, std::vector<std::string>& decodeAs)
{
    RelayLikeEndPoint endpoint;
    endpoint.autoStartReceiveVideo = kind.video;
    endpoint.autoStartTransmitVideo = kind.video;
    testbed::H323PeerScenario scenario;
    scenario.fastStart = kind.peerFastStart;
    scenario.capabilities = &endpoint.capabilities;
    testbed::H323Peer peer(scenario);
    GiveRtpPorts(endpoint, peer);
    ctl::String token;
    H323Connection* connection = endpoint.MakeCall(ctl::String(peer.Address()), token);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; }));
    const std::vector<unsigned> sessions = kind.video ? std::vector<unsigned>{1, 2} : std::vector<unsigned>{1};
    if (!kind.peerFastStart) {
        // Both sides' opens acknowledged, and the handling of the last
        // acknowledgements finished: it runs under each connection's lock.
        acks += 2 * sessions.size();
        sink.WaitFor("H323RTP\tRTPChannel::OnReceivedAckPDU\r\n", acks);
        for (H323Connection* call : {connection, peer.CurrentConnection()}) {
            ASSERT_NE(call, nullptr);
            ASSERT_TRUE(call->Lock());
            call->Unlock();
        }
    }
    for (unsigned session : sessions) {
        SCOPED_TRACE(session);
        H323Channel* transmitter = connection->FindChannel(session, false);
        ASSERT_NE(transmitter, nullptr);
        const Bytes packet = RtpPacket(10, 160, 0x99, false, session == 1 ? 4 : 34);
        for (std::size_t n = 0; n < PacketsPerStream; ++n) {
            ASSERT_TRUE(peer.SendMedia(session, packet));
            rtp::RTPFrame frame;
            Load(frame, packet);
            ASSERT_TRUE(session == 1 ? endpoint.SendVoicePacket(*transmitter, frame)
                                     : endpoint.SendVideoPacket(*transmitter, frame));
        }
        EXPECT_EQ(endpoint.WaitForMedia(session, PacketsPerStream).size(), PacketsPerStream);
        EXPECT_EQ(peer.WaitForMedia(session, PacketsPerStream, testbed::PatienceMs).size(), PacketsPerStream);
        const auto& rtp = dynamic_cast<const rtp::RTP_UDP&>(dynamic_cast<RTPChannel&>(*transmitter).GetSession());
        for (std::uint32_t port : {rtp.GetLocalDataPort(), rtp.GetRemoteDataPort()}) {
            decodeAs.push_back("udp.port==" + std::to_string(port) + ",rtp");
            decodeAs.push_back("udp.port==" + std::to_string(port + 1) + ",rtcp");
        }
    }
    endpoint.ClearCall(token, eEndedByLocalUser);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));
}

TEST(LogicalChannelTsharkTest, FastStartAndH245ChannelsCarryCleanMediaBothWays)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    TraceSink sink;
    testbed::WireRecorder recorder;
    std::vector<std::string> decodeAs;
    std::size_t acks = 0;
    const CallKind calls[] = {{true, true}, {true, false}, {false, true}};
    for (const CallKind& kind : calls) {
        RunCall(kind, sink, acks, decodeAs);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    const WireCapture capture(recorder, "channels");
    ASSERT_TRUE(capture.Written());
    const std::vector<TsharkResult> frames = capture.Decode(decodeAs);

    std::vector<std::vector<std::string>> setupDataTypes;
    std::vector<std::vector<std::string>> setupNumbers;
    std::size_t opens = 0;
    std::size_t acksWithAddresses = 0;
    std::set<std::string> announcedPorts;
    // Per source: the sequence numbers in order; per flow (ports) its sources.
    std::map<std::string, std::vector<int>> sequences;
    std::map<std::string, std::set<std::string>> sourcesOfFlow;
    std::set<std::string> rtpPorts;
    std::set<std::string> rtcpPorts;
    std::size_t descriptions = 0;
    for (const TsharkResult& frame : frames) {
        EXPECT_TRUE(frame.Clean()) << (frame.problems.empty() ? "did not run" : frame.problems.front());
        if (frame.Show("q931.message_type") == "0x05") {
            setupDataTypes.push_back(frame.ShowAll("h245.dataType"));
            setupNumbers.push_back(frame.ShowAll("h245.forwardLogicalChannelNumber"));
        }
        const std::vector<std::string> requests = frame.ShowAll("h245.request");
        opens += std::count(requests.begin(), requests.end(), "3");
        const std::vector<std::string> responses = frame.ShowAll("h245.response");
        if (std::count(responses.begin(), responses.end(), "5") > 0 && frame.Show("h245.mediaChannel") != "<absent>" &&
            frame.Show("h245.mediaControlChannel") != "<absent>")
            ++acksWithAddresses;
        for (const std::string& port : frame.ShowAll("h245.tsapIdentifier"))
            announcedPorts.insert(port);
        if (frame.Show("rtp.seq") != "<absent>") {
            sequences[frame.Show("rtp.ssrc")].push_back(std::stoi(frame.Show("rtp.seq")));
            sourcesOfFlow[frame.Show("udp.srcport") + ">" + frame.Show("udp.dstport")].insert(frame.Show("rtp.ssrc"));
            rtpPorts.insert(frame.Show("udp.dstport"));
        }
        if (frame.Show("rtcp.pt") != "<absent>") {
            rtcpPorts.insert(frame.Show("udp.dstport"));
            descriptions += frame.ShowAll("rtcp.sdes.text").empty() ? 0 : 1;
        }
    }

    // The Setups: G.723.1 receive (nullData forward, audio reverse), G.723.1
    // transmit, then the same for H.263; without video only audio.
    ASSERT_EQ(setupDataTypes.size(), 3u);
    EXPECT_EQ(setupDataTypes[0], (std::vector<std::string>{"1", "3", "3", "1", "2", "2"}));
    EXPECT_EQ(setupDataTypes[1], (std::vector<std::string>{"1", "3", "3"}));
    // Only the transmit proposals have numbers; a receive proposal's number
    // (none) goes out as the type's lower bound.
    EXPECT_EQ(setupNumbers[0], (std::vector<std::string>{"1", "101", "1", "102"}));
    // Only the call whose fast start was refused opens over H.245, both sides
    // audio and video, each acknowledged with both addresses.
    EXPECT_EQ(opens, 4u);
    EXPECT_GE(acksWithAddresses, 4u);

    // Every media flow goes to an announced port: even for RTP, odd for RTCP.
    const std::size_t streams = 2 * (4 + 2 + 4) / 2;
    EXPECT_EQ(sequences.size(), streams);
    for (const auto& [ssrc, numbers] : sequences) {
        SCOPED_TRACE(ssrc);
        EXPECT_EQ(numbers.size(), PacketsPerStream);
        for (std::size_t n = 1; n < numbers.size(); ++n)
            EXPECT_EQ(numbers[n], (numbers[n - 1] + 1) % 65536);
    }
    for (const auto& [flow, sources] : sourcesOfFlow)
        EXPECT_EQ(sources.size(), 1u) << flow;
    for (const std::string& port : rtpPorts) {
        EXPECT_EQ(std::stoi(port) % 2, 0) << port;
        EXPECT_EQ(announcedPorts.count(port), 1u) << port;
    }
    for (const std::string& port : rtcpPorts) {
        EXPECT_EQ(std::stoi(port) % 2, 1) << port;
        EXPECT_EQ(announcedPorts.count(port), 1u) << port;
    }
    EXPECT_GE(descriptions, 1u);
}

}  // namespace
}  // namespace h323::testing
