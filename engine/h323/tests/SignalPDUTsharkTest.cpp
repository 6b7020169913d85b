// A hand-built Setup written through the recorder reads in tshark as TPKT,
// Q.931 SETUP and H.225.0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "HandBuiltSetup.h"
#include "SocketPeer.h"
#include "WireCapture.h"
#include "x691/testing/TsharkOracle.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportTCP.h"
#include "testbed/wire/WireRecorder.h"

namespace h323 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

// Sends the Setup over a real loopback connection and checks it in three ways: the first octets of
// its encoding, the number of octets the peer reads, and tshark's view of the recorded packet.
TEST(SignalPDUTsharkTest, HandBuiltSetupReadsAsQ931AndH225)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    // The recorder is not handed to the transport, yet it counts the transport's write below, so
    // it has to exist before the Setup is written.
    testbed::WireRecorder recorder;
    H323EndPoint endpoint;
    // Port 0 lets the kernel pick a free port, which the remote address then takes from the
    // listener.
    testing::SocketPeer listener = testing::SocketPeer::Listen(0);
    const unsigned char any[4] = {0, 0, 0, 0};
    H323TransportTCP transport(&endpoint, ctl::MemoryBuffer(any, 4), false);
    transport.SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(listener.Port())));
    ASSERT_TRUE(transport.Connect());
    testing::SocketPeer peer = listener.Accept();

    H323SignalPDU setup;
    testing::BuildHandSetup(setup);
    ASSERT_TRUE(setup.Write(transport));
    ctl::MemoryBuffer octets;
    ASSERT_TRUE(setup.GetQ931().Encode(octets));
    // The 23 octets are 5 of Q.931 header, 5 of bearer capability, 12 of display and the user-user
    // identifier 0x7E. What follows that identifier is left to tshark.
    const std::vector<std::uint8_t> start(octets.data, octets.data + 23);
    EXPECT_EQ(start, (std::vector<std::uint8_t>{0x08, 0x02, 0x12, 0x34, 0x05, 0x04, 0x03, 0x88, 0x80, 0xA5, 0x28, 0x0A,
                                                'L', 'o', 'c', 'a', 'l', ' ', 'U', 's', 'e', 'r', 0x7E}));
    // The 4 extra octets are the TPKT header in front of the Q.931 message.
    EXPECT_EQ(peer.Read(octets.size + 4).size(), octets.size + 4);

    // Header and message have to be recorded as one packet, not as two.
    ASSERT_EQ(recorder.PacketCount(), 1u);
    const testing::WireCapture capture(recorder, "signal");
    ASSERT_TRUE(capture.Written());
    // Q.931 over TPKT on any port is found by tshark's own heuristics.
    const std::vector<TsharkResult> frames = capture.Decode();
    ASSERT_EQ(frames.size(), 1u);
    const TsharkResult& frame = frames[0];
    EXPECT_TRUE(frame.Clean()) << (frame.problems.empty() ? "" : frame.problems.front());
    EXPECT_EQ(frame.Show("tpkt.version"), "3");
    EXPECT_EQ(frame.Show("q931.message_type"), "0x05");
    // These are the identifiers 0x04, 0x28 and 0x7E from above in decimal.
    EXPECT_EQ(frame.ShowAll("q931.information_element"), (std::vector<std::string>{"4", "40", "126"}));
    EXPECT_EQ(frame.Show("h225.protocolIdentifier"), "0.0.8.2250.0.2");
}

// Call signalling runs on ephemeral ports, and some of them belong to other
// protocols in tshark (57000 to IRC, 44818 to EtherNet/IP, 48049 to CBSP):
// a Setup on each of them still reads as Q.931.
TEST(SignalPDUTsharkTest, SetupOnAPortOfAnotherProtocolReadsAsQ931)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    H323SignalPDU setup;
    testing::BuildHandSetup(setup);
    // This Setup does not pass through Write, so its user-user element is encoded by an explicit
    // call before the Q.931 message is.
    setup.EncodeUserUser();
    ctl::MemoryBuffer octets;
    ASSERT_TRUE(setup.GetQ931().Encode(octets));
    const std::uint32_t length = octets.size + 4;
    // TPKT is version 3, a reserved octet and a 16-bit big-endian length that includes these 4
    // octets: a message of 300 gives 304, sent as 0x01 0x30.
    std::vector<std::uint8_t> tpkt{3, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    tpkt.insert(tpkt.end(), octets.data, octets.data + octets.size);

    const auto loopback = [](std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    };
    const std::uint16_t ports[] = {57000, 44818, 48049};
    testbed::WireRecorder recorder;
    // No socket is opened: the same segment is recorded once per port, and only the destination
    // differs.
    for (const std::uint16_t port : ports)
        recorder.RecordSegment(loopback(60999), loopback(port), tpkt.data(), length);
    const testing::WireCapture capture(recorder, "owned");
    const std::vector<TsharkResult> frames = capture.Decode();
    // One frame per port, in recording order, lets the loop pair frames[i] with ports[i].
    ASSERT_EQ(frames.size(), std::size(ports));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(ports[i]);
        EXPECT_TRUE(frames[i].Clean()) << (frames[i].problems.empty() ? "" : frames[i].problems.front());
        EXPECT_EQ(frames[i].Show("q931.message_type"), "0x05");
        EXPECT_EQ(frames[i].Show("h225.protocolIdentifier"), "0.0.8.2250.0.2");
    }
}

}  // namespace
}  // namespace h323
