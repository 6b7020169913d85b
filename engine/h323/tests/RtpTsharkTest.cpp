/*
 * Has tshark judge the RTP and RTCP bytes that a test session writes. Each test drives an
 * RtpTestSession, then Dissect puts the session's control and data packets into a temporary
 * capture and returns what tshark made of them. Control packets come first in that result, and the
 * tests index it by that order. Without the tools the tests fail instead of being skipped.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RtpTestSession.h"
#include "x691/testing/TsharkOracle.h"
#include "testbed/wire/WireRecorder.h"

namespace h323::testing {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

constexpr std::uint16_t DataPort = 5000;
constexpr std::uint16_t ControlPort = 5001;

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The session's writes as datagrams between two loopback ports, read back by
// tshark as RTP and RTCP.
std::vector<TsharkResult> Dissect(const RtpTestSession& session)
{
    testbed::WireRecorder recorder;
    for (const Bytes& packet : session.control)
        recorder.RecordDatagram(Loopback(7001), Loopback(ControlPort), packet.data(),
                                static_cast<std::uint32_t>(packet.size()));
    for (const Bytes& packet : session.data)
        recorder.RecordDatagram(Loopback(7000), Loopback(DataPort), packet.data(),
                                static_cast<std::uint32_t>(packet.size()));
    // Process id and test name keep test processes that run side by side from overwriting each
    // other's capture.
    const std::string capture =
        (std::filesystem::temp_directory_path() /
         ("rtp-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pcap"))
            .string();
    // An empty result fails the callers' check on the number of frames.
    if (!recorder.WriteCapture(capture))
        return {};
    // RTP has no fixed port, so tshark is told which dissector each of the two ports takes.
    std::vector<TsharkResult> frames = TsharkOracle::DecodeCapture(
        capture, {"udp.port==" + std::to_string(DataPort) + ",rtp", "udp.port==" + std::to_string(ControlPort) + ",rtcp"});
    std::filesystem::remove(capture);
    return frames;
}

TEST(RtpTsharkTest, SourceDescriptionAndRenumberedFrameReadCleanly)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    // Both values return below: 0x1234 as the SSRC, and 0x7FFF + 1 = 32768 as the sequence number.
    RtpTestEnvironment environment({0x1234, 0x7FFF});
    RtpTestSession session;
    rtp::RTPFrame frame;
    // The frame's own sequence number 10 and SSRC 0x11223344 must not reach the wire.
    Load(frame, {0x80, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x03, 0xE8, 0x11, 0x22, 0x33, 0x44, 0xDE, 0xAD, 0xBE, 0xEF});
    ASSERT_TRUE(session.WriteData(frame));
    const std::vector<TsharkResult> frames = Dissect(session);
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& result : frames)
        EXPECT_TRUE(result.Clean()) << (result.problems.empty() ? "did not run" : result.problems.front());
    EXPECT_EQ(frames[0].Show("rtcp.pt"), "202");
    // The length counts 32-bit words less one: 8 octets of header and SSRC, 17 and 12 for the two
    // texts with their type and length, padded to 40, give 40 / 4 - 1 = 9.
    EXPECT_EQ(frames[0].Show("rtcp.length"), "9");
    EXPECT_EQ(frames[0].ShowAll("rtcp.sdes.text"), (std::vector<std::string>{"Local User@HOST", "Local User"}));
    EXPECT_EQ(frames[1].Show("rtp.seq"), "32768");
    EXPECT_EQ(frames[1].Show("rtp.ssrc"), "0x00001234");
}

TEST(RtpTsharkTest, ReceiverReportOfAStreamMissingEveryTenthFrame)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    RtpTestEnvironment environment({0x55, 1});
    RtpTestSession session;
    const std::uint16_t last = ReceiveStreamMissingEveryTenth(session, environment.clock);
    ASSERT_EQ(session.control.size(), 1u);
    const std::vector<TsharkResult> frames = Dissect(session);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].Clean()) << (frames[0].problems.empty() ? "did not run" : frames[0].problems.front());
    EXPECT_EQ(frames[0].Show("rtcp.pt"), "201");
    // The fraction lost is in 256ths, rounded down: one in ten is 25.6, so 25.
    EXPECT_EQ(frames[0].Show("rtcp.ssrc.fraction"), "25");
    EXPECT_EQ(frames[0].Show("rtcp.ssrc.high_seq"), std::to_string(last));
    EXPECT_EQ(frames[0].Show("rtcp.ssrc.jitter"), "0");
}

}  // namespace
}  // namespace h323::testing
