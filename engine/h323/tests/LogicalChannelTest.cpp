// Logical channels of calls to the peer double: fast start accepted or
// refused, channels opened over H.245 by both sides, media both ways, closing.
#include <gtest/gtest.h>

#include "MediaCall.h"
#include "RtpTestSession.h"
#include "h323/H245NegLogicalChannel.h"
#include "h323/RTPChannel.h"

namespace h323::testing {
namespace {

using LogicalChannelCall = MediaCall;

// The channel numbers of the call's table, by direction.
struct Numbers {
    std::vector<std::string> transmit;
    std::vector<std::string> receive;
};

Numbers TableNumbers(H323Connection& connection)
{
    Numbers numbers;
    H245NegLogicalChannels& table = connection.GetLogicalChannels();
    for (std::size_t index = 0; index < table.GetSize(); ++index) {
        H323Channel* channel = table.ChannelAt(index);
        if (channel == nullptr)
            continue;
        (channel->GetDirection() == H323Channel::IsTransmitter ? numbers.transmit : numbers.receive)
            .push_back(channel->GetNumber().Describe());
    }
    return numbers;
}

// The packet with sequence number and source zeroed: all that a sending
// channel may change.
Bytes Masked(Bytes packet)
{
    for (std::size_t at : {2u, 3u, 8u, 9u, 10u, 11u})
        if (at < packet.size())
            packet[at] = 0;
    return packet;
}

// Returns once the H.245 message being handled on the connection is done:
// the handlers run under the connection's lock.
void Settle(H323Connection& connection)
{
    ASSERT_TRUE(connection.Lock());
    connection.Unlock();
}

// Media both ways on both sessions: each packet arrives with only sequence
// number and source changed by the sending channel.
void ExchangeMedia(RelayLikeEndPoint& endpoint, H323Connection& connection, testbed::H323Peer& peer)
{
    for (unsigned session : {1u, 2u}) {
        SCOPED_TRACE(session);
        const Bytes injected = RtpPacket(40, 1600, 0x77, true, session == 1 ? 4 : 34);
        ASSERT_TRUE(peer.SendMedia(session, injected));
        EXPECT_EQ(Masked(endpoint.WaitForMedia(session, 1).front()), Masked(injected));

        H323Channel* transmitter = connection.FindChannel(session, false);
        ASSERT_NE(transmitter, nullptr);
        const Bytes packet = RtpPacket(900, 123456, 0xCAFE, false, session == 1 ? 4 : 34);
        rtp::RTPFrame frame;
        Load(frame, packet);
        ASSERT_TRUE(session == 1 ? endpoint.SendVoicePacket(*transmitter, frame)
                                 : endpoint.SendVideoPacket(*transmitter, frame));
        std::vector<Bytes> arrived = peer.WaitForMedia(session, 1, 20000);
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(Masked(arrived[0]), Masked(packet));
    }
}

TEST_F(LogicalChannelCall, FastStartAcceptedInConnectCarriesMediaBothWays)
{
    Start();
    ASSERT_TRUE(WaitEstablished());
    EXPECT_EQ(connection->GetFastStartState(), eFastStartAcknowledged);
    EXPECT_EQ(sink.Count("H225\tH323Connection::OnReceivedSignalSetup - opened 4 fast start channels\r\n"), 1u);
    const Numbers numbers = TableNumbers(*connection);
    EXPECT_EQ(numbers.transmit, (std::vector<std::string>{"T-101", "T-102"}));
    EXPECT_EQ(numbers.receive, (std::vector<std::string>{"R-101", "R-102"}));
    EXPECT_EQ(CountStarting("H245\tH245NegLogicalChannel::OpenWhileLocked"), 0u);
    ExchangeMedia(endpoint, *connection, *peer);
    // Four channels on each side.
    EXPECT_EQ(CountStarting("H323\tOnStartStopChannel - Started sending logical channel: "), 4u);
    EXPECT_EQ(CountStarting("H323\tOnStartStopChannel - Started receiving logical channel: "), 4u);
    endpoint.ClearCall(token, eEndedByLocalUser);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    connection = nullptr;
    EXPECT_EQ(CountStarting("H323\tOnStartStopChannel - Stopped receiving logical channel: "), 2u);
}

TEST_F(LogicalChannelCall, WithoutVideoOnlyAudioIsProposed)
{
    endpoint.autoStartReceiveVideo = false;
    endpoint.autoStartTransmitVideo = false;
    Start();
    ASSERT_TRUE(WaitEstablished());
    EXPECT_EQ(sink.Count("H225\tH323Connection::OnReceivedSignalSetup - opened 2 fast start channels\r\n"), 1u);
    const Numbers numbers = TableNumbers(*connection);
    EXPECT_EQ(numbers.transmit, (std::vector<std::string>{"T-101"}));
    EXPECT_EQ(numbers.receive, (std::vector<std::string>{"R-101"}));
}

TEST_F(LogicalChannelCall, FastStartRefusedOpensChannelsOverH245)
{
    scenario.fastStart = false;
    Start();
    ASSERT_TRUE(WaitEstablished());
    // Both sides open their transmit channels, audio and video.
    WaitFor("H323RTP\tRTPChannel::OnReceivedAckPDU\r\n", 4);
    EXPECT_EQ(connection->GetFastStartState(), eFastStartDisabled);
    const Numbers numbers = TableNumbers(*connection);
    EXPECT_EQ(numbers.transmit, (std::vector<std::string>{"T-103", "T-104"}));
    EXPECT_EQ(numbers.receive.size(), 2u);
    ExchangeMedia(endpoint, *connection, *peer);
}

TEST_F(LogicalChannelCall, ClosingOursAndThePeersRequestToClose)
{
    scenario.fastStart = false;
    Start();
    ASSERT_TRUE(WaitEstablished());
    WaitFor("H323RTP\tRTPChannel::OnReceivedAckPDU\r\n", 4);
    // This side closes its video channel; the peer acknowledges.
    ASSERT_TRUE(connection->Lock());
    connection->CloseLogicalChannel(104, false);
    connection->Unlock();
    WaitFor("H245\tH245NegLogicalChannel::HandleCloseAck - received close channel ack: T-104, state = "
            "AwaitingRelease\r\n");
    Settle(*connection);
    EXPECT_EQ(connection->FindChannel(2, false), nullptr);

    // The peer asks this side to close its audio channel: acknowledged, then closed.
    H323Connection* peerCall = peer->CurrentConnection();
    ASSERT_NE(peerCall, nullptr);
    H323Channel* audio = peerCall->FindChannel(1, true);
    ASSERT_NE(audio, nullptr);
    const H323ChannelNumber number = audio->GetNumber();
    ASSERT_TRUE(peerCall->Lock());
    peerCall->CloseLogicalChannelNumber(number);
    peerCall->Unlock();
    WaitFor("H245\tH245NegLogicalChannel::HandleRequestCloseAck - received request close ack channel: R-103, "
            "state = AwaitingResponse\r\n");
    WaitFor("H245\tH245NegLogicalChannel::HandleCloseAck - received close channel ack: T-103, state = "
            "AwaitingRelease\r\n");
    Settle(*connection);
    EXPECT_EQ(connection->FindChannel(1, false), nullptr);
}

}  // namespace
}  // namespace h323::testing
