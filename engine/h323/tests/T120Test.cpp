// The T.120 connect sequence: X.224 TPDUs, MCS connect PDUs in data TPDUs,
// and the two sequences against each other on a loopback transport pair.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "SocketPeer.h"
#include "T120Pair.h"
#include "TcpPair.h"
#include "TraceSink.h"
#include "h323/G7231Capability.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/T120Channel.h"
#include "h323/H323T120Protocol.h"
#include "mcspdu/Connect_Result.h"

namespace h323 {
namespace {

using testing::Bytes;
using testing::SocketPeer;

// Rows that decode are encoded again and must give back the same octets, so Encode is checked as
// the inverse of Decode.
TEST(T120Test, X224TpdusDecodeIntoHeaderAndData)
{
    // The first octet of a TPDU counts the header octets after it, without itself. Here 02 covers
    // F0 80, so decoding leaves the 30 octets as data.
    Bytes thirty(30, 0x5A);
    Bytes dataTpdu = {0x02, 0xF0, 0x80};
    dataTpdu.insert(dataTpdu.end(), thirty.begin(), thirty.end());
    // In the short row 06 promises six more octets and only five follow, so Decode fails. With
    // length indicator 0 the header ends at once and the two remaining octets are data.
    const struct {
        const char* name;
        Bytes octets;
        bool decodes;
        int code;
        std::uint32_t dataSize;
    } cases[] = {
        {"connection request", {0x06, 0xE0, 0x00, 0x7B, 0x02, 0x00, 0x00}, true, 0xE0, 0},
        {"connection confirm", {0x06, 0xD0, 0x00, 0x7B, 0x02, 0x00, 0x00}, true, 0xD0, 0},
        {"data with 30 octets", dataTpdu, true, 0xF0, 30},
        {"one octet short", {0x06, 0xE0, 0x00, 0x7B, 0x02, 0x00}, false, 0, 0},
        {"empty", {}, false, 0, 0},
        // No header, so no code: it matches none of request, confirm and data.
        {"length indicator 0", {0x00, 0x01, 0x02}, true, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        T120_X224 x224;
        ASSERT_EQ(x224.Decode(ctl::MemoryBuffer(c.octets.data(), static_cast<std::uint32_t>(c.octets.size()))),
                  c.decodes);
        // A failed decode leaves nothing to compare, so the code and size in those rows are only
        // placeholders.
        if (!c.decodes)
            continue;
        EXPECT_EQ(x224.GetCode(), c.code);
        EXPECT_EQ(x224.GetData().size, c.dataSize);
        // Only one row carries 30 octets, so the size alone selects the row whose contents are
        // compared.
        if (c.dataSize == 30) {
            EXPECT_EQ(Bytes(x224.GetData().data, x224.GetData().data + 30), thirty);
        }
        ctl::MemoryBuffer encoded;
        EXPECT_TRUE(x224.Encode(encoded));
        EXPECT_EQ(Bytes(encoded.data, encoded.data + encoded.size), c.octets);
    }
    // A confirm built from nothing must have the same octets as the confirm row above, which ties
    // the builder to the decoder.
    T120_X224 confirm;
    confirm.BuildConnectConfirm();
    ctl::MemoryBuffer encoded;
    confirm.Encode(encoded);
    EXPECT_EQ(Bytes(encoded.data, encoded.data + encoded.size), (Bytes{0x06, 0xD0, 0x00, 0x7B, 0x02, 0x00, 0x00}));
}

class T120SequenceTest : public ::testing::Test {
protected:
    H323EndPoint endpoint;
    testing::TraceSink sink;
};

// The request goes out in TPKT as 03 00 00 0B and the request's octets; a
// confirm answered with a data TPDU ends Originate.
TEST_F(T120SequenceTest, OriginateWantsAConfirm)
{
    testing::TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // Starts as true so that the false expected below can only have come from Originate.
    bool result = true;
    // Originate blocks until an answer arrives, so it needs its own thread while the test plays
    // the peer. The temporary protocol object lives until the call returns.
    std::thread originate([&] { result = H323T120Protocol().Originate(*pair.transport); });
    EXPECT_EQ(pair.peer.Read(11), (Bytes{0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x7B, 0x02, 0x00, 0x00}));
    // The TPKT length counts its own four octets: 4 + 3 = 7. The TPDU is well formed, so it is
    // refused for its kind and not for its coding.
    pair.peer.Write({0x03, 0x00, 0x00, 0x07, 0x02, 0xF0, 0x80});
    // The thread writes result through a reference, so it may be read only after the join.
    originate.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(sink.Count("T120\tH323T120Protocol::Originate - PDU was not X224 CONNECT-CONFIRM\r\n"), 1u);
    EXPECT_EQ(pair.transport->ReadTimeout(), 10000u);
}

TEST_F(T120SequenceTest, ConnectPDUReadWantsADataTpduThatDecodes)
{
    testing::TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // The frames share one connection, so a refused frame must still be read to its end, or the
    // next read would start in the middle of it. The second frame stops after the BER tag 7F 68
    // (application 104) and length 3, with no contents. The third supplies them: 0A 01 0F, an
    // enumerated value of 15.
    const struct {
        Bytes frame;
        bool read;
        const char* trace;
    } cases[] = {
        {{0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x7B, 0x02, 0x00, 0x00}, false,
         "T120\tT120ConnectPDU::Read - X224 must be data PDU\r\n"},
        {{0x03, 0x00, 0x00, 0x0A, 0x02, 0xF0, 0x80, 0x7F, 0x68, 0x03}, false,
         "T120\tT120ConnectPDU::Read - decode of PDU failed\r\n"},
        {{0x03, 0x00, 0x00, 0x0D, 0x02, 0xF0, 0x80, 0x7F, 0x68, 0x03, 0x0A, 0x01, 0x0F}, true,
         "T120\tT120ConnectPDU::Read - received MCS Connect PDU\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        pair.peer.Write(c.frame);
        T120ConnectPDU pdu;
        EXPECT_EQ(pdu.Read(*pair.transport), c.read);
        // The sink keeps its text over the whole loop. The count stays at one because each row
        // expects a different trace.
        EXPECT_EQ(sink.Count(c.trace), 1u);
        if (c.read) {
            // This has to be an ASSERT: the cast below is valid only if the PDU holds alternative
            // 104.
            ASSERT_EQ(pdu.GetIndex(), 104u);
            EXPECT_EQ(static_cast<const mcspdu::Connect_Result&>(*pdu.GetObject()).result.GetValue(), 15u);
        }
    }
}

// Originate against Answer: the answering side skips a data TPDU that comes
// before the request, both read connect PDUs after the confirm, and each ends
// with true when its HandleConnect answers false.
TEST_F(T120SequenceTest, OriginateAgainstAnswer)
{
    testing::T120Pair pair(endpoint);
    // Run joins both of its threads before it returns, so the results below can be read without a
    // lock.
    ASSERT_TRUE(pair.Run(sink));
    EXPECT_TRUE(pair.originated);
    EXPECT_TRUE(pair.answered);
    // One entry a side shows that the sequence ended at the first connect PDU: 101 is the
    // Connect-Initial, 104 the Connect-Result.
    EXPECT_EQ(pair.answering.received, std::vector<unsigned>{101});
    EXPECT_EQ(pair.originating.received, std::vector<unsigned>{104});
    EXPECT_EQ(sink.Count("T120\tH323T120Protocol::Answer - awaiting X224 CONNECT-REQUEST\r\n"), 1u);
    EXPECT_EQ(sink.Count("T120\tH323T120Protocol::Originate - sending X224 CONNECT-REQUEST\r\n"), 1u);
    // The answering side ends with a read timeout of 60000 ms, against the 10000 ms expected of
    // the originating side in OriginateWantsAConfirm.
    EXPECT_EQ(pair.answeringTransport->ReadTimeout(), 60000u);
}

TEST_F(T120SequenceTest, EndpointMakesTheProtocolAndTheConnectionKeepsIt)
{
    H323Connection connection(endpoint, 1, false, false);
    std::unique_ptr<H323T120Protocol> protocol = endpoint.MakeT120Protocol(connection);
    ASSERT_NE(protocol, nullptr);
    // The address is taken before the move, which leaves protocol null. Comparing it later shows
    // that the connection holds this very object.
    H323T120Protocol* kept = protocol.get();
    connection.SetT120Protocol(std::move(protocol));
    EXPECT_EQ(connection.GetT120Protocol(), kept);
}

// The endpoint writes a caller's bytes on a T.120 channel's socket; without
// a socket there is nothing to write on.
TEST_F(T120SequenceTest, T120PacketsGoOnlyToAT120ChannelWithASocket)
{
    H323Connection connection(endpoint, 1, false, false);
    G7231Capability capability(1, false);
    const std::uint8_t octets[] = {1, 2, 3};
    const ctl::MemoryBuffer bytes(octets, 3);
    T120Channel channel(connection, capability);
    // The channel exists but has no socket yet, so both the packet and Open are refused.
    EXPECT_FALSE(endpoint.SendT120Packet(channel, bytes));
    EXPECT_FALSE(channel.Open());

    testing::TcpPair pair(endpoint);
    ASSERT_TRUE(pair.connected);
    // The channel takes over the transport and pair.transport is null from here on. The peer end
    // stays with the pair and can still be read.
    channel.SetSocket(std::move(pair.transport));
    EXPECT_TRUE(channel.Start());
    EXPECT_TRUE(endpoint.SendT120Packet(channel, bytes));
    // The octets arrive bare. Had they been framed in TPKT, the first three would be 03 00 00.
    EXPECT_EQ(pair.peer.Read(3), (Bytes{1, 2, 3}));
    EXPECT_EQ(channel.GetDirection(), H323Channel::IsBidirectional);
}

}  // namespace
}  // namespace h323
