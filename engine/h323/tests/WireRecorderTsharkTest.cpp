/*
 * Sends known PDUs over a TCP pair and datagrams over a UDP pair while a recorder is active, then
 * has tshark read the capture. The sends strictly alternate between the two ends, so a frame's
 * index alone tells its expected length. The recorder comes before the sockets, and the capture is
 * written only after the last send.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SocketPeer.h"
#include "WireCapture.h"
#include "x691/testing/TsharkOracle.h"
#include "h323/H323EndPoint.h"
#include "h323/H323TransportTCP.h"
#include "testbed/wire/WireRecorder.h"
#include "testbed/common/Patience.h"

namespace h323 {
namespace {

using x691::testing::TsharkOracle;
using x691::testing::TsharkResult;

// The size is the payload alone, and 0 gives an empty PDU; the transport adds the TPKT header when
// it writes.
ctl::MemoryBuffer Pdu(std::uint32_t size, std::uint8_t fill)
{
    ctl::MemoryBuffer pdu;
    for (std::uint32_t i = 0; i < size; ++i)
        pdu.Append(&fill, 1);
    return pdu;
}

// The least a call needs to be passed to AcceptControlChannel: a transport failure is ignored and
// no audio is reported.
class RecordedCall : public ControlChannelCall {
public:
    void ClearCallOnTransportFail() override {}
    bool HasAudioBothWays() override { return false; }
};

TEST(WireRecorderTsharkTest, TpktFramesAndDatagramsReadCleanly)
{
    if (!TsharkOracle::Available())
        GTEST_FAIL() << "tshark or text2pcap is not installed (scripts/setup installs it)";
    testbed::WireRecorder recorder;
    H323EndPoint endpoint;

    // A TCP pair made of the stack's own transports: a listening one accepts
    // the connection of a connecting one.
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    // The address goes in as its four octets in network order, hence the htonl above.
    const ctl::MemoryBuffer local(&loopback, 4);
    H323TransportTCP listening(&endpoint, local, true);
    ASSERT_TRUE(listening.IsListening());
    const std::uint32_t port = listening.LocalPort();
    RecordedCall call;
    bool accepted = false;
    // Accepting needs a thread of its own because this one makes the connection. The result is
    // read only after the join, so the plain bool needs no lock.
    std::thread acceptor([&] { accepted = listening.AcceptControlChannel(call); });
    H323TransportTCP connecting(&endpoint, local, false);
    connecting.SetRemoteAddress(H323TransportAddress("ip$127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(connecting.Connect());
    acceptor.join();
    ASSERT_TRUE(accepted);

    const std::vector<std::uint32_t> sizes = {0, 5, 300, 1500};
    // Bounds the reads below, so a PDU that never arrives fails the test instead of hanging it.
    listening.SetReadTimeout(testbed::PatienceMs);
    connecting.SetReadTimeout(testbed::PatienceMs);
    // Each PDU is read before the next is written, which fixes the recorded order: size from the
    // connecting end, then size + 1 from the listening end. The extra octet tells the two
    // directions apart.
    for (std::uint32_t size : sizes) {
        ASSERT_TRUE(connecting.WritePDU(Pdu(size, 0x11)));
        ctl::MemoryBuffer pdu;
        ASSERT_TRUE(listening.ReadPDU(pdu));
        ASSERT_TRUE(listening.WritePDU(Pdu(size + 1, 0x22)));
        ASSERT_TRUE(connecting.ReadPDU(pdu));
    }

    // A UDP pair.
    H323UDPSocket first;
    H323UDPSocket second;
    ctl::SOCKET_INFO info;
    info.family = AF_INET;
    info.socketType = SOCK_DGRAM;
    info.kind = ctl::SOCKET_INFO::Overlapped;
    info.address = "127.0.0.1";
    ASSERT_TRUE(first.Listen(info));
    ctl::SOCKET_INFO other = info;
    ASSERT_TRUE(second.Listen(other));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = loopback;
    // The port the system gave the second socket is known only once it listens; the address is
    // reused below for the way back.
    to.sin_port = htons(static_cast<std::uint16_t>(second.GetLocalPort()));
    ASSERT_TRUE(first.WriteTo("datagram", 8, to));
    to.sin_port = htons(static_cast<std::uint16_t>(first.GetLocalPort()));
    ASSERT_TRUE(second.WriteTo("back", 4, to));

    // Four sizes in two directions and two datagrams make 10 packets. A send recorded twice or not
    // at all would shift the indexes used below.
    ASSERT_EQ(recorder.PacketCount(), 2 * sizes.size() + 2);
    const testing::WireCapture capture(recorder, "wire");
    ASSERT_TRUE(capture.Written());
    // The PDUs are plain filler, not X.224: COTP stays off so that they show
    // as data. TPKT on both ports, and the datagrams as data, so that no port
    // (the system picks them) is read as a protocol that owns it.
    const std::vector<TsharkResult> frames =
        capture.Decode({"tcp.port==" + std::to_string(port) + ",tpkt",
                        "tcp.port==" + std::to_string(connecting.LocalPort()) + ",tpkt",
                        "udp.port==" + std::to_string(first.GetLocalPort()) + ",data",
                        "udp.port==" + std::to_string(second.GetLocalPort()) + ",data"},
                       {"cotp"});
    // One result per packet is needed before the results can be matched by index.
    ASSERT_EQ(frames.size(), recorder.PacketCount());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(frames[i].Clean()) << (frames[i].problems.empty() ? "" : frames[i].problems.front());
        if (i < 2 * sizes.size()) {
            // Frame 5, for example, is the answer to the third size: sizes[2] + 1 = 301.
            const std::uint32_t size = sizes[i / 2] + (i % 2);
            EXPECT_EQ(frames[i].Show("tpkt.version"), "3");
            // The TPKT length counts its own 4 octet header, so the empty PDU shows 4 and frame 5
            // shows 305.
            EXPECT_EQ(frames[i].Show("tpkt.length"), std::to_string(size + 4));
        } else {
            // The UDP length includes its 8 octet header: 16 for "datagram" in the last frame but
            // one, 12 for "back" in the last.
            EXPECT_EQ(frames[i].Show("udp.length"), std::to_string(8 + (i == frames.size() - 2 ? 8 : 4)));
        }
    }
}

}  // namespace
}  // namespace h323
