// Calls of the endpoint against the H.323 peer double on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CallWatch.h"
#include "TraceSink.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "testbed/h323peer/H323Peer.h"

namespace h323 {
namespace {

using testbed::H323Peer;
using testbed::H323PeerScenario;
using namespace std::chrono_literals;
using testing::WatchedEndPoint;

class CallTest : public ::testing::Test {
protected:
    testing::TraceSink sink;
};

TEST(CallEndReasonTest, NamesAndUnknown)
{
    EXPECT_EQ(CallEndReasonText(eEndedByLocalUser), "eEndedByLocalUser");
    EXPECT_EQ(CallEndReasonText(eEndedByHostOffline), "eEndedByHostOffline");
    EXPECT_EQ(CallEndReasonText(22), "unknown <22>");
    EXPECT_EQ(CallEndReasonOfCause(3), eEndedByNoUser);
    EXPECT_EQ(CallEndReasonOfCause(17), eEndedByRemoteBusy);
    EXPECT_EQ(CallEndReasonOfCause(18), eEndedByNoAnswer);
    EXPECT_EQ(CallEndReasonOfCause(19), eEndedByNoAnswer);
    EXPECT_EQ(CallEndReasonOfCause(23), eEndedByCallForwarded);
    EXPECT_EQ(CallEndReasonOfCause(42), eEndedByRemoteCongestion);
    EXPECT_EQ(CallEndReasonOfCause(16), eEndedByRefusal);
    EXPECT_EQ(CallEndReasonOfCause(0), eEndedByRefusal);
}

TEST_F(CallTest, BandwidthAccountTracesAndRefusesTooMuch)
{
    H323EndPoint endpoint;
    H323Connection connection(endpoint, 1, false, false);
    EXPECT_TRUE(connection.UseBandwidth(63, false));
    EXPECT_EQ(connection.GetAvailableBandwidth(), 100000u - 63);
    EXPECT_EQ(sink.Count("H323\tH323Connection::UseBandwidth - bandwidth requested: -6.3 kb/s, available: "
                         "10000.0 kb/s\r\n"),
              1u);
    EXPECT_TRUE(connection.UseBandwidth(63, true));
    EXPECT_EQ(sink.Count("H323\tH323Connection::UseBandwidth - bandwidth requested: +6.3 kb/s, available: "
                         "9993.7 kb/s\r\n"),
              1u);
    EXPECT_FALSE(connection.UseBandwidth(100001, false));
    EXPECT_EQ(connection.GetAvailableBandwidth(), 100000u);
    EXPECT_EQ(sink.Count("H323\tH323Connection::UseBandwidth - available bandwidth exceeded\r\n"), 1u);
}

TEST_F(CallTest, SecondCallEndReasonIsKept)
{
    H323EndPoint endpoint;
    H323Connection connection(endpoint, 1, false, false);
    connection.SetCallEndReason(eEndedByRemoteBusy);
    connection.SetCallEndReason(eEndedByLocalUser);
    EXPECT_EQ(connection.GetCallEndReason(), eEndedByRemoteBusy);
}

TEST_F(CallTest, CallReachesConnectAndClears)
{
    H323Peer peer(H323PeerScenario{});
    ASSERT_NE(peer.Port(), 0u);
    WatchedEndPoint endpoint;
    H323EndPoint::SetNextCallReference(0x3FFE);
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    EXPECT_EQ(token, "ip$localhost/16383");
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == 1; }));

    EXPECT_TRUE(endpoint.ClearCallSynchronous(token, eEndedByLocalUser));
    EXPECT_TRUE(endpoint.ClearCallSynchronous(token, eEndedByRemoteUser));
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    EXPECT_FALSE(endpoint.ClearCallSynchronous(token, eEndedByLocalUser));
    EXPECT_EQ(endpoint.log.reasons, std::vector<std::uint32_t>{eEndedByLocalUser});
    EXPECT_EQ(endpoint.log.states, std::vector<std::uint32_t>{eHasExecutedSignalConnect});
    // The peer reads this side's Release Complete (cause 16) before the call was established.
    ASSERT_TRUE(peer.WaitForFinished(1, 20000));
    EXPECT_EQ(peer.FinishedReasons(), std::vector<std::uint32_t>{eEndedByRefusal});
    EXPECT_EQ(peer.Received(), (std::vector<int>{Q931::SetupMsg, Q931::ReleaseCompleteMsg}));

    // The next reference wraps to 0.
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    EXPECT_EQ(token, "ip$localhost/0");
}

TEST_F(CallTest, OtherTransportPrefixMakesNoCall)
{
    H323EndPoint endpoint;
    ctl::String token;
    EXPECT_EQ(endpoint.MakeCall("xx$host", token), nullptr);
    EXPECT_EQ(sink.Count("H323\tH323EndPoint::MakeCall - invalid transport in: xx$host\r\n"), 1u);
}

TEST_F(CallTest, RefusedConnectEndsWithNoEndPoint)
{
    std::uint32_t port = 0;
    {
        // A port that was free a moment ago refuses the connect.
        H323Peer closed(H323PeerScenario{});
        port = closed.Port();
    }
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String("ip$127.0.0.1:" + std::to_string(port)), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.reasons.size() == 1; }));
    EXPECT_EQ(endpoint.log.reasons[0], eEndedByNoEndPoint);
    EXPECT_EQ(endpoint.log.states[0], eNoConnectionActive);
}

TEST_F(CallTest, RingingPeerConnectsWhenAnswered)
{
    H323PeerScenario scenario;
    scenario.answer = H323PeerScenario::Answer::RingThenAnswer;
    H323Peer peer(scenario);
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(peer.WaitForRinging(20000));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(endpoint.log.connects, 0);
    ASSERT_TRUE(peer.Answer(eAnswerCallNow));
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == 1; }));
}

TEST_F(CallTest, DeniedCallEndsWithCause21)
{
    H323PeerScenario scenario;
    scenario.answer = H323PeerScenario::Answer::Deny;
    H323Peer peer(scenario);
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.reasons.size() == 1; }));
    // Cause 21 has no row of its own: the call was refused.
    EXPECT_EQ(endpoint.log.reasons[0], eEndedByRefusal);
    ASSERT_TRUE(peer.WaitForFinished(1, 20000));
    EXPECT_EQ(peer.FinishedReasons(), std::vector<std::uint32_t>{eEndedByAnswerDenied});
}

}  // namespace
}  // namespace h323
