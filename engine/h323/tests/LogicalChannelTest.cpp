// Logical channels of calls to the peer double: fast start accepted or
// refused, channels opened over H.245 by both sides, media both ways, closing.
#include <gtest/gtest.h>

#include <filesystem>

#include "MediaCall.h"
#include "RtpTestSession.h"
#include "TestClock.h"
#include "h323/Timer.h"
#include "h323/TimerThread.h"
#include "h323/H245NegLogicalChannel.h"
#include "h323/RTPChannel.h"
#include "h323/H323ControlPDU.h"
#include "h245/CommandMessage.h"
#include "h245/FlowControlCommand.h"
#include "h245/FlowControlCommand_restriction.h"
#include "h245/FlowControlCommand_scope.h"
#include "h245/LogicalChannelNumber.h"
#include "h245/MiscellaneousCommand.h"
#include "testbed/common/Patience.h"
#include "x691/Integer.h"

namespace h323::testing {
namespace {

using LogicalChannelCall = MediaCall;
using namespace std::chrono_literals;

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
        std::vector<Bytes> arrived = peer.WaitForMedia(session, 1, testbed::PatienceMs);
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
    // Both sides' receive channels, once the peer's end of the call is over too.
    ASSERT_TRUE(peer->WaitForFinished(1, testbed::PatienceMs));
    EXPECT_EQ(CountStarting("H323\tOnStartStopChannel - Stopped receiving logical channel: "), 4u);
}

// The peer's flowControlCommand and miscellaneousCommand on a channel this side
// transmits reach that channel's codec once, the flow control through the
// connection's hook; a number no channel has keeps the connection's trace.
TEST_F(LogicalChannelCall, PeerCommandsOnAChannelReachItsCodec)
{
    Start();
    ASSERT_TRUE(WaitEstablished());
    {
        // The outgoing call prepared its capabilities once, for its Setup.
        std::lock_guard guard(endpoint.flow.lock);
        EXPECT_EQ(endpoint.flow.prepared, 1);
    }
    H323Channel* audio = connection->FindChannel(1, false);
    H323Channel* video = connection->FindChannel(2, false);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(audio->GetNumber().Describe(), "T-101");
    ASSERT_EQ(video->GetNumber().Describe(), "T-102");
    H323Connection* peerSide = peer->CurrentConnection();
    ASSERT_NE(peerSide, nullptr);

    const auto flowControl = [](unsigned number) {
        H323ControlPDU pdu;
        h245::FlowControlCommand& command = *pdu.BuildCommand(4).GetFlowControlCommand();
        command.scope.SetTag(0, x691::DefaultTagClass);
        command.scope.GetLogicalChannelNumber()->SetValue(static_cast<int>(number));
        command.restriction.SetTag(0, x691::DefaultTagClass);
        static_cast<x691::Integer&>(*command.restriction.GetObject()).SetValue(64);
        return pdu;
    };
    const auto fastUpdate = [](unsigned number) {
        H323ControlPDU pdu;
        h245::MiscellaneousCommand& command = *pdu.BuildCommand(6).GetMiscellaneousCommand();
        command.logicalChannelNumber.SetValue(static_cast<int>(number));
        command.type.SetTag(5, x691::DefaultTagClass);
        return pdu;
    };
    const std::string codecFlow = "Codec\tH323Codec::OnFlowControl - bitRateRestriction=64\r\n";
    const std::string codecUpdate = "Codec\tH323Codec::OnMiscellaneousCommand - type=videoFastUpdatePicture\r\n";
    const std::string flowScope = "H245\tH323Connection::OnH245_FlowControlCommand - scope = logicalChannelNumber\r\n";
    const struct {
        const char* name;
        H323ControlPDU pdu;
        std::string waitFor;    // the last trace the command gives
        std::size_t waitTimes;  // how often it has come by then
        std::size_t codecFlows;
        std::size_t codecUpdates;
        std::vector<std::pair<H323Channel*, long>> hook;
    } cases[] = {
        {"flow control, open channel", flowControl(101), codecFlow, 1, 1, 0, {{audio, 64}}},
        {"fast update, open channel", fastUpdate(102), codecUpdate, 1, 1, 1, {{audio, 64}}},
        {"flow control, unknown number", flowControl(999), flowScope, 2, 1, 1, {{audio, 64}}},
        {"fast update, unknown number", fastUpdate(999),
         "H245\tH323Connection::OnH245_MiscellaneousCommand - chan = 999, type = videoFastUpdatePicture\r\n", 1, 1, 1,
         {{audio, 64}}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        H323ControlPDU pdu = item.pdu;
        // Sent as the stack sends, under the connection's lock: the peer's
        // signalling thread may be reading a tunnelled message meanwhile.
        ASSERT_TRUE(peerSide->Lock());
        const bool written = peerSide->WriteControlPDU(pdu);
        peerSide->Unlock();
        ASSERT_TRUE(written);
        ASSERT_TRUE(sink.WaitFor(item.waitFor, item.waitTimes, testbed::Patience));
        Settle(*connection);
        EXPECT_EQ(sink.Count(codecFlow), item.codecFlows);
        EXPECT_EQ(sink.Count(codecUpdate), item.codecUpdates);
        std::lock_guard guard(endpoint.flow.lock);
        EXPECT_EQ(endpoint.flow.calls, item.hook);
    }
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

// Waits until both sides' opens over H.245 are acknowledged and handled.
void WaitForH245Channels(TraceSink& sink, H323Connection& connection, testbed::H323Peer& peer)
{
    sink.WaitFor("H323RTP\tRTPChannel::OnReceivedAckPDU\r\n", 4);
    Settle(connection);
    ASSERT_NE(peer.CurrentConnection(), nullptr);
    Settle(*peer.CurrentConnection());
}

TEST_F(LogicalChannelCall, AConflictOnThePeersChannelReopensOursWithItsCodec)
{
    scenario.fastStart = false;
    Start();
    ASSERT_TRUE(WaitEstablished());
    WaitForH245Channels(sink, *connection, *peer);
    H323Channel* theirs = connection->FindChannel(1, true);
    ASSERT_NE(theirs, nullptr);
    ASSERT_TRUE(connection->Lock());
    EXPECT_TRUE(connection->OnConflictingLogicalChannel(*theirs));
    connection->Unlock();
    WaitFor("H245\tH245NegLogicalChannel::HandleCloseAck - received close channel ack: T-103, state = "
            "AwaitingRelease\r\n");
    WaitFor("H245\tH245NegLogicalChannel::HandleOpenAck - received open channel ack: T-105, state = "
            "AwaitingEstablishment\r\n");
    Settle(*connection);
    H323Channel* ours = connection->FindChannel(1, false);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->GetNumber().Describe(), "T-105");
    EXPECT_EQ(ours->GetCapability().GetCapabilityName(), theirs->GetCapability().GetCapabilityName());
    // The sessions that the closed channels shared stay open for the new
    // ones: the peer's new receive channel reads, ours writes the first packet.
    WaitFor("H245\tH245NegLogicalChannel::HandleOpen - received open channel: R-105, state = Released\r\n");
    Settle(*peer->CurrentConnection());
    ExchangeMedia(endpoint, *connection, *peer);
}

TEST_F(LogicalChannelCall, AnEmptyCapabilitySetPausesOurTransmittersUntilANewSet)
{
    scenario.fastStart = false;
    Start();
    ASSERT_TRUE(WaitEstablished());
    WaitForH245Channels(sink, *connection, *peer);
    H323Connection& peerCall = *peer->CurrentConnection();
    const std::string setAcknowledged = "H245\tH245NegTerminalCapabilitySet::HandleAck - TerminalCapabilitySet sent\r\n";
    const std::size_t acknowledged = sink.Count(setAcknowledged);
    ASSERT_TRUE(peerCall.Lock());
    peerCall.GetCapabilityExchange().Start(true, true);
    peerCall.Unlock();
    WaitFor("H245\tH245NegLogicalChannel::HandleCloseAck - received close channel ack: T-104, state = "
            "AwaitingRelease\r\n");
    WaitFor("H245\tH245NegLogicalChannel::HandleCloseAck - received close channel ack: T-103, state = "
            "AwaitingRelease\r\n");
    Settle(*connection);
    EXPECT_EQ(connection->FindChannel(1, false), nullptr);
    EXPECT_EQ(connection->FindChannel(2, false), nullptr);
    EXPECT_NE(connection->FindChannel(1, true), nullptr);
    EXPECT_NE(connection->FindChannel(2, true), nullptr);

    // A new set, once the empty one is acknowledged: the call is established
    // again and transmits once more.
    WaitFor(setAcknowledged, acknowledged + 1);
    Settle(peerCall);
    ASSERT_TRUE(peerCall.Lock());
    peerCall.GetCapabilityExchange().Start(true, false);
    peerCall.Unlock();
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 2; }));
    WaitFor("H245\tH245NegLogicalChannel::HandleOpenAck - received open channel ack: T-106, state = "
            "AwaitingEstablishment\r\n");
    Settle(*connection);
    EXPECT_NE(connection->FindChannel(1, false), nullptr);
    EXPECT_NE(connection->FindChannel(2, false), nullptr);
    WaitFor("H245\tH245NegLogicalChannel::HandleOpen - received open channel: R-106, state = Released\r\n");
    Settle(peerCall);
    ExchangeMedia(endpoint, *connection, *peer);
}

// Threads and descriptors of the process.
std::size_t Entries(const char* directory)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

TEST_F(LogicalChannelCall, TwentyCallsWithMediaLeaveThreadsAndDescriptorsAsTheyWere)
{
    scenario.fastStart = false;
    scenario.capabilities = &endpoint.capabilities;
    peer = std::make_unique<testbed::H323Peer>(scenario);
    ASSERT_NE(peer->Port(), 0u);
    GiveRtpPorts(endpoint, *peer);
    const std::size_t threadsBefore = Entries("/proc/self/task");
    const std::size_t descriptorsBefore = Entries("/proc/self/fd");
    std::size_t threadsOfACall = 0;
    std::size_t descriptorsOfACall = 0;
    for (int call = 0; call <= 20; ++call) {
        SCOPED_TRACE(call);
        connection = endpoint.MakeCall(ctl::String(peer->Address()), token);
        ASSERT_NE(connection, nullptr);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == call + 1; }));
        sink.WaitFor("H323RTP\tRTPChannel::OnReceivedAckPDU\r\n", 4u * (call + 1));
        if (call == 0) {
            // Both sides of one call with its four channels each.
            threadsOfACall = Entries("/proc/self/task") - threadsBefore;
            descriptorsOfACall = Entries("/proc/self/fd") - descriptorsBefore;
        }
        endpoint.ClearCall(token, eEndedByLocalUser);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == call + 1; }));
        ASSERT_TRUE(peer->WaitForFinished(call + 1, testbed::PatienceMs));
    }
    connection = nullptr;
    // The threads and sockets of the last call may still be on their way out
    // (a thread ends just after the connection it served is deleted); one
    // left behind by each call would be twenty more.
    EXPECT_LE(Entries("/proc/self/task"), threadsBefore + threadsOfACall);
    EXPECT_LE(Entries("/proc/self/fd"), descriptorsBefore + descriptorsOfACall);
}

// On the test clock: an open that the peer never answers is closed after the
// time-out; another one still waiting when the call is cleared never fires.
TEST(LogicalChannelClockTest, OpensWithoutAnswerTimeOutOnlyWhileTheCallLasts)
{
    TraceSink sink;
    TestClock clock;
    StackClock* previous = SetStackClock(&clock);
    {
        // Keeps the timer thread running after the calls are gone.
        Timer keepAlive;
        RelayLikeEndPoint endpoint;
        endpoint.autoStartTransmitVideo = false;
        testbed::H323PeerScenario scenario;
        scenario.fastStart = false;
        scenario.answerOpens = false;
        scenario.capabilities = &endpoint.capabilities;
        testbed::H323Peer peer(scenario);
        GiveRtpPorts(endpoint, peer);
        // Only this side's open is left waiting: the peer's own waits longer.
        peer.autoStartTransmitVideo = false;
        peer.logicalChannelTimeout = 10 * endpoint.logicalChannelTimeout;
        for (int call = 0; call < 2; ++call) {
            SCOPED_TRACE(call);
            ctl::String token;
            ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
            ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == call + 1; }));
            // The open is sent under the connection's lock.
            sink.WaitFor("H323RTP\tRTPChannel::OnSendingPDU\r\n", call + 1u);
            H323Connection* connection = endpoint.LookupAndLockConnection(token);
            ASSERT_NE(connection, nullptr);
            connection->Unlock();
            if (call == 0) {
                clock.Advance(endpoint.logicalChannelTimeout);
                EXPECT_EQ(sink.Count("H245\tH245NegLogicalChannel::HandleTimeout - timeout on open channel: T-102, "
                                     "state = AwaitingEstablishment\r\n"),
                          1u);
                // The close went out as the handler ran.
                std::size_t closes = 0;
                for (const std::string& trace : sink.Traces())
                    closes += trace.rfind("H245\tH323Connection::WriteControlPDU - sending PDU", 0) == 0 &&
                              trace.find("closeLogicalChannel") != std::string::npos;
                EXPECT_EQ(closes, 1u);
            }
            endpoint.ClearCall(token, eEndedByLocalUser);
            ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == call + 1; }));
            ASSERT_TRUE(peer.WaitForFinished(call + 1, testbed::PatienceMs));
        }
        clock.Advance(2 * endpoint.logicalChannelTimeout);
        EXPECT_EQ(sink.Count("H245\tH245NegLogicalChannel::HandleTimeout - timeout on open channel: T-102, "
                             "state = AwaitingEstablishment\r\n"),
                  1u);
    }
    ctl::Event done(false, false);
    TimerThread::Stop(&done);
    done.Wait();
    SetStackClock(previous);
}

}  // namespace
}  // namespace h323::testing
