// Codecs and RTP logical channels on the connection of a call to the peer
// double: numbers, payload types, the peer's open requests, opening, bandwidth,
// and media through loopback UDP in both directions.
#include <gtest/gtest.h>

#include <thread>

#include "ChannelCall.h"
#include "RtpTestSession.h"
#include "h245/DataType.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/MiscellaneousCommand_type.h"
#include "h245/MiscellaneousCommand_type_videoFastUpdateMB.h"
#include "h245/H2250LogicalChannelAckParameters.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannelAck_forwardMultiplexAckParameters.h"
#include "h245/TransportAddress.h"
#include "h245/UnicastAddress.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters_multiplexParameters.h"
#include "h323/H323Codec.h"

namespace h323::testing {
namespace {

TEST(ChannelNumberTest, DescribeHashAndOrder)
{
    const H323ChannelNumber mine(101, false);
    const H323ChannelNumber theirs(3, true);
    // The letter tells who opened the channel: T for this side, R for the peer, which is the
    // second constructor argument. Both sides number on their own, so 5 can exist twice and the
    // flag is part of the identity.
    EXPECT_EQ(mine.Describe(), "T-101");
    EXPECT_EQ(theirs.Describe(), "R-3");
    EXPECT_EQ(mine.Hash(), 32u);
    EXPECT_EQ(theirs.Hash(), 7u);
    // The number decides first, as the pair 4 and 5 shows. For equal numbers the peer's channel
    // sorts before the own one, and swapping the two swaps the sign.
    EXPECT_EQ(H323ChannelNumber(5, true).Compare(H323ChannelNumber(5, false)), -1);
    EXPECT_EQ(H323ChannelNumber(5, false).Compare(H323ChannelNumber(5, true)), 1);
    EXPECT_EQ(H323ChannelNumber(4, true).Compare(H323ChannelNumber(5, false)), -1);
    EXPECT_EQ(H323ChannelNumber(5, false).Compare(H323ChannelNumber(5, false)), 0);
}

// Records what reaches the video handlers.
class RecordingVideoCodec : public H263Codec {
public:
    RecordingVideoCodec() : H263Codec(Encoder) {}
    void OnVideoFastUpdateMB(int firstGOB, int firstMB, unsigned numberOfMBs) override
    {
        // Stores the arguments without calling the base class. The count is cast so that it fits
        // beside the two signed positions, where -1 can occur.
        fastUpdateMB = {firstGOB, firstMB, static_cast<int>(numberOfMBs)};
    }
    std::vector<int> fastUpdateMB;
};

TEST(CodecTest, LinesFrameTimesAndVideoCommands)
{
    TraceSink sink;
    {
        G7231Codec encoder(H323Codec::Encoder);
        G7231Codec decoder(H323Codec::Decoder);
        EXPECT_EQ(encoder.GetFrameTime(), 8u);
        // A new decoder reports the largest 32 bit value as its level, and the three frame counts
        // below are those it starts with.
        EXPECT_EQ(decoder.GetSignalLevel(), 0xFFFFFFFFu);
        EXPECT_EQ(decoder.GetSignalDeadbandFrames(), 10u);
        EXPECT_EQ(decoder.GetSilenceDeadbandFrames(), 400u);
        EXPECT_EQ(decoder.GetAdaptivePeriodFrames(), 600u);
        EXPECT_FALSE(decoder.DetectSilence());
    }
    // Counted after the block has ended, so a second creation line from either codec's lifetime
    // would be noticed too.
    EXPECT_EQ(sink.Count("Codec\tG7231Codec::G7231Codec - G723.1 encoder created\r\n"), 1u);
    EXPECT_EQ(sink.Count("Codec\tG7231Codec::G7231Codec - G723.1 decoder created\r\n"), 1u);

    RecordingVideoCodec video;
    // The video codec has no fixed frame time and reports 0, where G.723.1 reports 8.
    EXPECT_EQ(video.GetFrameTime(), 0u);
    h245::MiscellaneousCommand_type type;
    type.SetTag(10, x691::DefaultTagClass);
    // Just the count is given. The first GOB and first MB are optional and left out, and they
    // reach the handler as -1, so the recorded triple is -1, -1, 5.
    type.GetMiscellaneousCommand_type_videoFastUpdateMB()->numberOfMBs.SetValue(5);
    video.OnMiscellaneousCommand(type);
    EXPECT_EQ(video.fastUpdateMB, (std::vector<int>{-1, -1, 5}));
    EXPECT_EQ(sink.Count("Codec\tH323Codec::OnMiscellaneousCommand - type=videoFastUpdateMB\r\n"), 1u);
}

TEST(CodecTest, RawChannelsAreClosedAndFreedWithTheCodec)
{
    // Declared outside the block so that it outlives the codec and its open flag can still be read
    // afterwards.
    H323RawMediaChannel kept;
    {
        auto codec = std::make_unique<G7231Codec>(H323Codec::Encoder);
        // A null device is refused even with ownership offered, and the codec stays without one.
        EXPECT_FALSE(codec->AttachRawChannel(nullptr, true));
        EXPECT_EQ(codec->GetRawChannel(), nullptr);
        // A second device closes and frees the first one.
        EXPECT_TRUE(codec->AttachRawChannel(new H323RawMediaChannel, true));
        // The second argument is false, so the codec may close this device but must not free it:
        // it is a local object of the test.
        EXPECT_TRUE(codec->AttachRawChannel(&kept, false));
        EXPECT_TRUE(kept.open);
    }
    // The codec's destructor closed the device it did not own.
    EXPECT_FALSE(kept.open);
    {
        auto video = std::make_unique<H263Codec>(H323Codec::Decoder);
        // This device belongs to the codec, which has to free it at the end of the block. Nothing
        // reads it afterwards, so there is no flag to check.
        EXPECT_TRUE(video->AttachRawChannel(new H323RawMediaChannel, true));
    }
}

// A capability whose codec is on the T.120 format, which has no RTP payload type.
class T120Codec : public H323AudioCodec {
public:
    // The direction is fixed to Encoder, so channels for this codec are made as transmitters. Read
    // and Write just report failure: the tests never get as far as media.
    T120Codec() : H323AudioCodec("T.120", Encoder) {}
    bool Read(std::uint8_t*, std::uint32_t&, rtp::RTPFrame&) override { return false; }
    bool Write(const std::uint8_t*, std::uint32_t, const rtp::RTPFrame&, std::uint32_t&) override { return false; }
};

// Inherits everything from G.723.1, including the default session, and replaces the codec alone. A
// channel can thus be created normally and meets the unusual format when it is opened.
class T120Capability : public G7231Capability {
public:
    T120Capability() : G7231Capability(1, false) {}
    std::unique_ptr<H323Codec> CreateCodec(H323Codec::Direction) const override
    {
        return std::make_unique<T120Codec>();
    }
};

using ChannelTest = ChannelCall;

TEST_F(ChannelTest, DynamicPayloadTypeSteps)
{
    auto channel = MakeChannel(audio, H323Channel::IsReceiver);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::RTPChannel - receiver created using session 1\r\n"), 1u);
    struct Step {
        int type;
        bool answer;
        int after;
    };
    // The steps share one channel, so `after` depends on the steps before. 96 to 127 are accepted,
    // 95 and 128 are refused and keep 127, and -1 is answered with true but also keeps 127.
    const std::vector<Step> steps = {{96, true, 96}, {127, true, 127}, {128, false, 127}, {95, false, 127},
                                     {-1, true, 127}, {100, true, 100}, {96, true, 96}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type);
        EXPECT_EQ(channel->SetDynamicRTPPayloadType(step.type), step.answer);
        EXPECT_EQ(channel->GetDynamicRTPPayloadType(), step.after);
    }
    EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::SetDynamicRTPPayloadType - dynamic payload type set to 100\r\n"), 1u);
}

TEST_F(ChannelTest, PeerOpenRequestsAreReadOrRefused)
{
    auto channel = MakeChannel(audio, H323Channel::IsReceiver);
    ASSERT_NE(channel, nullptr);
    h245::OpenLogicalChannel open;
    open.forwardLogicalChannelNumber.SetValue(3);
    auto& forward = open.forwardLogicalChannelParameters;
    // None of the refusals below gives 99, so each expected code must have been written by the
    // call it follows.
    unsigned code = 99;

    // An H.263 data type offered to an audio channel is refused with code 2, dataTypeNotSupported
    // in H.245.
    video.OnSendingPDU(forward.dataType);
    EXPECT_FALSE(channel->OnReceivedPDU(open, code));
    EXPECT_EQ(code, 2u);
    // The channel takes the peer's number before it checks the data type, so the refused request
    // has already named it.
    EXPECT_EQ(channel->GetNumber().Describe(), "R-3");

    // The data type must fit from here on, otherwise the request would end at that check again and
    // the multiplex would not be looked at.
    audio.OnSendingPDU(forward.dataType);
    forward.multiplexParameters.SetTag(1, x691::DefaultTagClass);  // h223LogicalChannelParameters
    EXPECT_FALSE(channel->OnReceivedPDU(open, code));
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::OnReceivedPDU - only H.225.0 multiplex supported (2)\r\n"), 1u);

    // Only a control address at port 5001: the data port is 5000.
    forward.multiplexParameters.SetTag(3, x691::DefaultTagClass);
    // Taken after SetTag, since the tag selects the object behind the reference. Setting the tag
    // again would leave it pointing at the former one.
    h245::H2250LogicalChannelParameters& h2250 = *forward.multiplexParameters.GetH2250LogicalChannelParameters();
    h2250.sessionID.SetValue(1);
    // Field 4 is mediaControlChannel. The mediaChannel field stays out, so the data port has to be
    // derived.
    h2250.IncludeOptionalField(4);
    connection->GetControlChannel()->FillMediaAddress(h2250.mediaControlChannel, 5001);
    EXPECT_TRUE(channel->OnReceivedPDU(open, code));
    EXPECT_EQ(Session(*channel).GetRemoteControlPort(), 5001u);
    // RTP uses the port just below its RTCP port: 5001 - 1 = 5000.
    EXPECT_EQ(Session(*channel).GetRemoteDataPort(), 5000u);

    // A unicast address that is not IPv4.
    h2250.mediaControlChannel.GetUnicastAddress()->SetTag(2, x691::DefaultTagClass);  // iP6Address
    EXPECT_FALSE(channel->OnReceivedPDU(open, code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(sink.Count("RTP_UDP\tExtractTransport - logic error, UDP must be IP unicast\r\n"), 1u);
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::OnReceivedPDU - failed to extract mediaControl transport (1)\r\n"), 1u);
}

TEST_F(ChannelTest, PeerAcknowledgementsGiveTheRemotePorts)
{
    auto channel = MakeChannel(audio, H323Channel::IsTransmitter);
    ASSERT_NE(channel, nullptr);
    h245::OpenLogicalChannelAck ack;
    // Nothing is included in this acknowledgement, so it ends before the session is asked. That is
    // why the session lines below count 2 for three calls.
    EXPECT_FALSE(channel->OnReceivedAckPDU(ack));
    EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::OnReceivedAckPDU - no forwardMultiplexAckParameters\r\n"), 1u);

    // No session id, but both addresses.
    ack.IncludeOptionalField(2);
    ack.forwardMultiplexAckParameters.SetTag(0, x691::DefaultTagClass);
    h245::H2250LogicalChannelAckParameters& parameters =
        *ack.forwardMultiplexAckParameters.GetH2250LogicalChannelAckParameters();
    // Field 3 is the control address, and it is included alone at first. Unlike in an open
    // request, it is not enough: the data address is not derived from it.
    parameters.IncludeOptionalField(3);
    connection->GetControlChannel()->FillMediaAddress(parameters.mediaControlChannel, 6001);
    EXPECT_FALSE(channel->OnReceivedAckPDU(ack));
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::OnReceivedAckPDU - no mediaChannel specified\r\n"), 1u);
    parameters.IncludeOptionalField(2);
    connection->GetControlChannel()->FillMediaAddress(parameters.mediaChannel, 6000);
    // The session id is still absent and reads as 0. This is traced but does not refuse the
    // acknowledgement; the missing media address was the reason before.
    EXPECT_TRUE(channel->OnReceivedAckPDU(ack));
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::OnReceivedAckPDU - no session specified\r\n"), 2u);
    EXPECT_EQ(sink.Count("RTP_UDP\tRTP_UDP::OnReceivedAckPDU - ACK for invalid session: 0\r\n"), 2u);
    // The data port comes from mediaChannel and the control port from mediaControlChannel, each
    // taken as given.
    EXPECT_EQ(Session(*channel).GetRemoteDataPort(), 6000u);
    EXPECT_EQ(Session(*channel).GetRemoteControlPort(), 6001u);
}

TEST_F(ChannelTest, OpeningBandwidthAndSendsOfTheWrongKind)
{
    // Declared before the block so that the capability outlives the channel made from it.
    T120Capability t120;
    {
        auto channel = MakeChannel(t120, H323Channel::IsTransmitter);
        ASSERT_NE(channel, nullptr);
        // Start fails when the channel is opened, because T.120 has no RTP payload type, and no
        // thread is left running.
        EXPECT_FALSE(channel->Start());
        EXPECT_EQ(sink.Count("LogChan\tRTPChannel::Open - transmit thread aborted (invalid media format)\r\n"), 1u);
        EXPECT_FALSE(channel->IsRunning());
    }

    // Read before the second channel exists, as the value that must be back once that channel is
    // gone.
    const std::uint32_t available = connection->GetAvailableBandwidth();
    {
        auto channel = MakeChannel(audio, H323Channel::IsReceiver);
        ASSERT_NE(channel, nullptr);
        EXPECT_TRUE(channel->ReserveInitialBandwidth());
        EXPECT_EQ(channel->GetBandwidthUsed(), 63u);
        // The reservation is taken from the connection's budget, by the same 63 that the channel
        // reports as used.
        EXPECT_EQ(connection->GetAvailableBandwidth(), available - 63);
        EXPECT_TRUE(channel->Open());
        // Opening attached one audio device, with a buffer size of 16.
        EXPECT_EQ(endpoint.audioBufferSizes, std::vector<std::uint32_t>{16});
        EXPECT_EQ(sink.Count("H323\tOnStartStopChannel - Started receiving logical channel: G.723.1 <0>\r\n"), 1u);

        rtp::RTPFrame frame;
        Load(frame, RtpPacket(1, 160, 0x4242));
        // Refused for its direction: the channel is for audio but receives. The next send is
        // refused for its medium on a transmitter, and together they give the two "failed" lines.
        EXPECT_FALSE(endpoint.SendVoicePacket(*channel, frame));
        auto videoChannel = MakeChannel(video, H323Channel::IsTransmitter);
        ASSERT_NE(videoChannel, nullptr);
        EXPECT_FALSE(endpoint.SendVoicePacket(*videoChannel, frame));
        EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::SendVoicePacket - failed\r\n"), 2u);
        EXPECT_FALSE(endpoint.SendDataPacket(*videoChannel, frame));
        EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::SendDataPacket - not implemented yet\r\n"), 1u);

        channel->CleanUpOnTermination();
        // The second call must do nothing, so the cleaning and stopping lines are each expected
        // once. The channel reads T-0 because it was never given a number.
        channel->CleanUpOnTermination();
        EXPECT_EQ(sink.Count("LogCh\tH323Channel::CleanUpOnTermination - cleaning up T-0\r\n"), 1u);
        EXPECT_EQ(sink.Count("H323\tOnStartStopChannel - Stopped receiving logical channel: G.723.1 <0>\r\n"), 1u);
    }
    // Compared after the block, when the channel has been destroyed, so the 63 units must have
    // been returned by then.
    EXPECT_EQ(connection->GetAvailableBandwidth(), available);
}

TEST_F(ChannelTest, ReceiveChannelHandsEveryDatagramToTheEndpoint)
{
    auto channel = MakeChannel(audio, H323Channel::IsReceiver);
    ASSERT_NE(channel, nullptr);
    // The socket is read by the channel's own thread, so packets sent below arrive at the endpoint
    // without further calls from the test.
    ASSERT_TRUE(channel->Start());
    EXPECT_TRUE(channel->IsRunning());
    UdpPeer sender;
    const auto port = static_cast<std::uint16_t>(Session(*channel).GetLocalDataPort());
    // Consecutive sequence numbers from one source, with different last arguments, so the packets
    // differ from each other and a swap or repetition would show.
    const std::vector<Bytes> sent = {RtpPacket(10, 160, 0x51), RtpPacket(11, 320, 0x51, true, 24),
                                     RtpPacket(12, 480, 0x51, false, 1)};
    for (const Bytes& packet : sent)
        ASSERT_TRUE(sender.SendTo(port, packet));
    // Blocks without a time limit until all three have arrived, then compares them octet by octet
    // and in order.
    EXPECT_EQ(endpoint.WaitForVoice(sent.size()), sent);
    channel->CleanUpOnTermination();
    // The channel is destroyed before the lines are counted, so that its thread has ended and
    // written them.
    channel.reset();
    EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::Receive - G.723.1 thread ended\r\n"), 1u);
    EXPECT_EQ(sink.Count("H323\tH323LogicalChannelThread::Run - exiting logical channel thread\r\n"), 1u);
}

TEST_F(ChannelTest, TransmitChannelRenumbersOnlySequenceAndSource)
{
    auto channel = MakeChannel(audio, H323Channel::IsTransmitter);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->Start());
    UdpPeer receiver;
    ASSERT_TRUE(Session(*channel).SetRemoteSocketInfo(ctl::MemoryBuffer("\x7F\x00\x00\x01", 4), receiver.Port(), true));
    const Bytes packet = RtpPacket(700, 123456, 0xCAFE, true, 24);
    rtp::RTPFrame frame;
    Load(frame, packet);
    ASSERT_TRUE(endpoint.SendVoicePacket(*channel, frame));
    Bytes arrived = receiver.Receive();
    // Must hold before the octets up to index 11 are read and replaced below.
    ASSERT_EQ(arrived.size(), packet.size());
    const std::uint32_t ssrc = Session(*channel).GetLocalSsrc();
    // The source is sent in network order: its highest octet is at 8 and its lowest at 11. It is
    // the session's own, not the 0xCAFE of the relayed packet.
    EXPECT_EQ(arrived[8], static_cast<std::uint8_t>(ssrc >> 24));
    EXPECT_EQ(arrived[11], static_cast<std::uint8_t>(ssrc));
    // Apart from the sequence number (2-3) and the source (8-11) the packet is the relay's.
    for (std::size_t at : {2u, 3u, 8u, 9u, 10u, 11u})
        arrived[at] = packet[at];
    EXPECT_EQ(arrived, packet);
}

TEST_F(ChannelTest, DeletingAChannelWhoseThreadWaitsForAPacket)
{
    auto channel = MakeChannel(audio, H323Channel::IsReceiver);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->Start());
    // Without this wait the channel could be deleted before its thread has reached the receive
    // loop, and the case would not be tested.
    sink.WaitFor("H323RTP\tRTPChannel::Receive - receive G.723.1 thread started\r\n", 1);
    // No clean-up call comes first: the destructor itself has to wake the thread and wait for it,
    // since the line is counted right afterwards.
    channel.reset();
    EXPECT_EQ(sink.Count("H323RTP\tRTPChannel::Receive - G.723.1 thread ended\r\n"), 1u);
    // A transmit channel's loop ends as promptly.
    auto transmitter = MakeChannel(video, H323Channel::IsTransmitter);
    ASSERT_NE(transmitter, nullptr);
    ASSERT_TRUE(transmitter->Start());
    transmitter.reset();
    // One line from the receiver's thread and one from the transmitter's.
    EXPECT_EQ(sink.Count("H323\tH323LogicalChannelThread::Run - exiting logical channel thread\r\n"), 2u);
}

}  // namespace
}  // namespace h323::testing
