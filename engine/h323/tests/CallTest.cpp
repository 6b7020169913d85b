// Calls of the endpoint against the H.323 peer double on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <thread>

#include "h225/AliasAddress.h"
#include "h225/Facility_UUIE.h"
#include "h225/ReleaseComplete_UUIE.h"

#include "CallWatch.h"
#include "LookupSeam.h"
#include "TraceSink.h"
#include "h323/G7231Capability.h"
#include "h323/H225CallThread.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "testbed/common/Patience.h"
#include "testbed/h323peer/H323Peer.h"

namespace h323 {
namespace {

using testbed::H323Peer;
using testbed::H323PeerScenario;
using namespace std::chrono_literals;
using testing::WatchedEndPoint;

H323PeerScenario Answering(H323PeerScenario::Answer answer)
{
    H323PeerScenario scenario;
    scenario.answer = answer;
    return scenario;
}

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
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; }));

    EXPECT_TRUE(endpoint.ClearCallSynchronous(token, eEndedByLocalUser));
    EXPECT_TRUE(endpoint.ClearCallSynchronous(token, eEndedByRemoteUser));
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    EXPECT_FALSE(endpoint.ClearCallSynchronous(token, eEndedByLocalUser));
    EXPECT_EQ(endpoint.log.reasons, std::vector<std::uint32_t>{eEndedByLocalUser});
    EXPECT_EQ(endpoint.log.states, std::vector<std::uint32_t>{eEstablishedConnection});
    // Cleared while its call thread read the signal channel: deleted after the thread left.
    EXPECT_EQ(endpoint.log.threadsAtDeletion, std::vector<int>{0});
    // The peer's established call ends with this side's endSessionCommand.
    ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));
    EXPECT_EQ(peer.FinishedReasons(), std::vector<std::uint32_t>{eEndedByRemoteUser});
    EXPECT_EQ(peer.Received().front(), Q931::SetupMsg);

    // The next reference wraps to 0.
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    EXPECT_EQ(token, "ip$localhost/0");
}

// Places a call and waits until this side has it established; the connection
// is looked up under the endpoint lock while the call still runs.
void ExpectEstablished(WatchedEndPoint& endpoint, H323Peer& peer, bool separateChannel)
{
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; }));
    H323Connection* connection = endpoint.LookupAndLockConnection(token);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetConnectionState(), eEstablishedConnection);
    EXPECT_EQ(connection->GetControlTransport() != nullptr, separateChannel);
    EXPECT_EQ(connection->IsH245Tunneling(), !separateChannel);
    EXPECT_TRUE(connection->GetMasterSlaveDetermination().IsDetermined());
    connection->Unlock();
    ASSERT_TRUE(endpoint.ClearCallSynchronous(token, eEndedByLocalUser));
    EXPECT_EQ(endpoint.log.established, 1);
}

// A call cleared between the lookup's two steps (endpoint lock left, connection
// not yet locked) must stay alive until the lookup has tried its lock: the
// lookup then finds it shutting down and returns nothing, and the cleanup pass
// deletes it only afterwards.
TEST_F(CallTest, CallClearedInsideTheLookupIsNotDeletedUnderIt)
{
    H323Peer peer(H323PeerScenario{});
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; }));

    int threadsWhileCleared = -1;
    detail::LookupSeam() = [&](H323Connection& connection) {
        ASSERT_TRUE(endpoint.ClearCallSynchronous(token, eEndedByLocalUser));
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.reasons.size() == 1; }));
        // The pass has cleaned the call up; it now waits for the threads still
        // in the connection, and nothing else but this lookup stays in it once
        // the call thread has left (without the lookup's registration the pass
        // deletes the connection instead).
        const auto deadline = std::chrono::steady_clock::now() + testbed::Patience;
        for (;;) {
            std::unique_lock guard(endpoint.log.lock);
            if (endpoint.log.deleted == 1)
                break;
            threadsWhileCleared = connection.ThreadCount();
            if (threadsWhileCleared == 1 || std::chrono::steady_clock::now() > deadline)
                break;
            endpoint.log.changed.wait_for(guard, 1ms);
        }
    };
    H323Connection* found = endpoint.LookupAndLockConnection(token);
    detail::LookupSeam() = nullptr;
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(threadsWhileCleared, 1);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    EXPECT_EQ(endpoint.log.threadsAtDeletion, std::vector<int>{0});
    EXPECT_EQ(endpoint.LookupAndLockConnection(token), nullptr);
}

TEST_F(CallTest, TunnelledCallIsEstablishedOnce)
{
    H323Peer peer(H323PeerScenario{});
    WatchedEndPoint endpoint;
    ExpectEstablished(endpoint, peer, false);
}

TEST_F(CallTest, CallWithTheControlChannelOnThePeersAddressIsEstablishedOnce)
{
    H323PeerScenario scenario;
    scenario.tunnelling = false;
    H323Peer peer(scenario);
    WatchedEndPoint endpoint;
    ExpectEstablished(endpoint, peer, true);
}

TEST_F(CallTest, ConnectWithoutH245MakesThisSideListenAndAnnounceIt)
{
    H323PeerScenario scenario;
    scenario.tunnelling = false;
    scenario.script = {[](H323SignalPDU& pdu, const H323Connection& connection) { pdu.BuildConnect(connection); }};
    H323Peer peer(scenario);
    WatchedEndPoint endpoint;
    ExpectEstablished(endpoint, peer, true);
    EXPECT_EQ(sink.Count("H225\tH323Connection::OnReceivedSignalConnect - no H245 address provided by remote, "
                         "starting control channel\r\n"),
              1u);
    EXPECT_TRUE(peer.WaitForReceived(Q931::FacilityMsg, testbed::PatienceMs));
}

TEST_F(CallTest, PeersReleaseCompleteOfAnyCauseEndsAnEstablishedCallByTheRemoteUser)
{
    // Cleared with these reasons, the peer sends only its Release Complete (causes 16 and 17).
    for (const std::uint32_t peerReason : {eEndedByRemoteUser, eEndedByLocalBusy}) {
        H323Peer peer(H323PeerScenario{});
        WatchedEndPoint endpoint;
        ctl::String token;
        ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; }));
        peer.ReleaseAllCalls(peerReason);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.reasons.size() == 1; }));
        EXPECT_EQ(endpoint.log.reasons[0], eEndedByRemoteUser) << peerReason;
    }
}

// Closes its signalling socket while it handles the peer's Connect, as a failed
// write or the peer's reset does before any read fails.
class SignalClosingEndPoint : public WatchedEndPoint {
public:
    class Connection : public testing::WatchedConnection {
    public:
        using WatchedConnection::WatchedConnection;
        bool OnOutgoingCall(const H323SignalPDU& connect) override
        {
            GetSignalChannel()->Close();
            return WatchedConnection::OnOutgoingCall(connect);
        }
    };
    H323Connection* CreateConnection(std::uint32_t callReference, void*, H323Transport*, H323SignalPDU*) override
    {
        return new Connection(*this, callReference, log);
    }
};

TEST_F(CallTest, SignallingSocketClosedUnderTheReadLoopEndsATunnelledCall)
{
    H323Peer peer(H323PeerScenario{});
    SignalClosingEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    EXPECT_EQ(endpoint.log.reasons, std::vector<std::uint32_t>{eEndedByTransportFail});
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
    H323Peer peer(Answering(H323PeerScenario::Answer::RingThenAnswer));
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(peer.WaitForRinging(testbed::PatienceMs));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(endpoint.log.connects, 0);
    ASSERT_TRUE(peer.Answer(eAnswerCallNow));
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == 1; }));
}

TEST_F(CallTest, ClearingWhileThePeerRingsEndsBothSides)
{
    H323Peer peer(Answering(H323PeerScenario::Answer::Never));
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(peer.WaitForRinging(testbed::PatienceMs));
    // The peer rings from when its Alerting has arrived here (it reports
    // ringing before it sends it).
    ASSERT_TRUE(sink.WaitFor("H225\tH323EndPoint::OnAlerting - received alerting PDU\r\n", 1, testbed::Patience));
    // This side's call thread is blocked reading; the peer's waits for its answer.
    ASSERT_TRUE(endpoint.ClearCall(token, eEndedByLocalUser));
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));
    EXPECT_EQ(peer.FinishedReasons(), std::vector<std::uint32_t>{eEndedByCallerAbort});
}

TEST_F(CallTest, DeniedCallEndsWithCause21)
{
    H323Peer peer(Answering(H323PeerScenario::Answer::Deny));
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.reasons.size() == 1; }));
    // Cause 21 has no row of its own: the call was refused.
    EXPECT_EQ(endpoint.log.reasons[0], eEndedByRefusal);
    ASSERT_TRUE(peer.WaitForFinished(1, testbed::PatienceMs));
    EXPECT_EQ(peer.FinishedReasons(), std::vector<std::uint32_t>{eEndedByAnswerDenied});
}

// Places a call to a scripted peer and returns the reason this side's call ended with.
std::uint32_t ReasonAgainstScript(std::vector<H323PeerScenario::Step> script, WatchedEndPoint& endpoint)
{
    H323PeerScenario scenario;
    scenario.script = std::move(script);
    H323Peer peer(scenario);
    ctl::String token;
    if (endpoint.MakeCall(ctl::String(peer.Address()), token) == nullptr ||
        !endpoint.log.WaitUntil([&] { return endpoint.log.reasons.size() == 1; }))
        return NumCallEndReasons + 1;
    return endpoint.log.reasons[0];
}

TEST_F(CallTest, PeersReleaseCompleteCauseGivesTheReason)
{
    struct Row {
        unsigned cause;  // 0: no Cause element
        std::uint32_t reason;
    };
    const Row rows[] = {{3, eEndedByNoUser},         {17, eEndedByRemoteBusy},       {18, eEndedByNoAnswer},
                        {19, eEndedByNoAnswer},      {23, eEndedByCallForwarded},    {42, eEndedByRemoteCongestion},
                        {16, eEndedByRefusal},       {0, eEndedByRefusal}};
    for (const Row& row : rows) {
        WatchedEndPoint endpoint;
        const std::uint32_t reason = ReasonAgainstScript(
            {[&](H323SignalPDU& pdu, const H323Connection& connection) {
                pdu.GetQ931().BuildReleaseComplete(static_cast<int>(connection.GetCallReference()), true);
                if (row.cause != 0)
                    pdu.GetQ931().SetCause(row.cause, 0, 0);
                pdu.h323_uu_pdu.h323_message_body.SetTag(5, x691::DefaultTagClass);
                pdu.h323_uu_pdu.h323_message_body.GetReleaseComplete_UUIE()->protocolIdentifier.SetValue(
                    H323SignalPDU::ProtocolID);
            }},
            endpoint);
        EXPECT_EQ(reason, row.reason) << "cause " << row.cause;
    }
}

TEST_F(CallTest, StatusEnquiryBeforeConnectIsAnswered)
{
    H323PeerScenario scenario;
    scenario.script = {[](H323SignalPDU& pdu, const H323Connection& connection) {
        const std::uint32_t reference = connection.GetCallReference();
        const unsigned char enquiry[] = {0x08, 0x02, static_cast<unsigned char>(0x80 | (reference >> 8)),
                                         static_cast<unsigned char>(reference & 0xFF), 0x75};
        ASSERT_TRUE(pdu.GetQ931().Decode(ctl::MemoryBuffer(enquiry, sizeof enquiry)));
    }};
    H323Peer peer(scenario);
    WatchedEndPoint endpoint;
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(peer.WaitForReceived(Q931::StatusMsg, testbed::PatienceMs));
    EXPECT_EQ(endpoint.log.connects, 0);
}

TEST_F(CallTest, AcceptedCallForwardEndsTheCall)
{
    WatchedEndPoint endpoint;
    endpoint.acceptForward = true;
    const std::uint32_t reason = ReasonAgainstScript(
        {[](H323SignalPDU& pdu, const H323Connection& connection) {
            h225::Facility_UUIE* facility = pdu.BuildFacility(connection, false);
            facility->reason.SetTag(1, x691::DefaultTagClass);  // callForwarded
            facility->IncludeOptionalField(1);                  // alternativeAliasAddress
            facility->alternativeAliasAddress.SetSize(1);
            FillAliasAddress("1234", static_cast<h225::AliasAddress&>(facility->alternativeAliasAddress[0]));
        }},
        endpoint);
    EXPECT_EQ(reason, eEndedByCallForwarded);
    EXPECT_EQ(endpoint.log.forwardedTo, "1234");
}

TEST_F(CallTest, IdleCleanerStopsWithItsFirstLine)
{
    H323EndPoint endpoint;
    // The endpoint's own cleaner goes first: its shutdown may meet the pass that
    // the release of all calls asks for, and then it ends with the second line.
    endpoint.ShutDown();
    const std::string idleEnd = "H323\tH323ConnectionsCleaner::Run - exiting thread (1)\r\n";
    const std::size_t endedBefore = sink.Count(idleEnd);
    auto* cleaner = new H323ConnectionsCleaner(endpoint);
    ctl::Event done(false, false);
    cleaner->Stop(&done);
    done.Wait();
    EXPECT_EQ(sink.Count(idleEnd), endedBefore + 1);
}

std::size_t Entries(const char* directory)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

// The threads of the process, once those that have left their connections have
// also ended: a thread that left its connection is about to return, and the
// kernel reports no event for that, so this looks again for a while.
// The process's threads once their number has held for a second: a thread
// ends a little after the call it served is deleted.
std::size_t SteadyThreads()
{
    const auto until = std::chrono::steady_clock::now() + testbed::Patience;
    std::size_t threads = Entries("/proc/self/task");
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < 1s && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        if (const std::size_t now = Entries("/proc/self/task"); now != threads) {
            threads = now;
            since = std::chrono::steady_clock::now();
        }
    }
    return threads;
}

// The process's threads once they are no more than `bound`, or when the
// patience runs out.
std::size_t ThreadsDownTo(std::size_t bound)
{
    const auto until = std::chrono::steady_clock::now() + testbed::Patience;
    std::size_t threads = Entries("/proc/self/task");
    while (threads > bound && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
        threads = Entries("/proc/self/task");
    }
    return threads;
}

TEST_F(CallTest, TwentyCallsLeaveThreadsAndDescriptorsAsTheyWere)
{
    H323Peer peer(H323PeerScenario{});
    WatchedEndPoint endpoint;
    int calls = 0;
    auto callAndClear = [&] {
        ++calls;
        ctl::String token;
        ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == calls; }));
        ASSERT_TRUE(endpoint.ClearCall(token, eEndedByLocalUser));
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == calls; }));
        ASSERT_TRUE(peer.WaitForFinished(static_cast<std::size_t>(calls), testbed::PatienceMs));
    };
    // The first call starts the threads that live as long as the process or
    // the endpoints (the timer thread, the socket watch threads).
    callAndClear();
    const std::size_t descriptors = Entries("/proc/self/fd");
    const std::size_t threads = SteadyThreads();
    for (int call = 0; call < 20; ++call)
        callAndClear();
    EXPECT_EQ(endpoint.log.threadsAtDeletion, std::vector<int>(21, 0));
    // One thread left behind by each call would be twenty more.
    EXPECT_LE(ThreadsDownTo(threads), threads);
    EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
}

// Blocks the cleanup pass in the call's notification until the test lets it go.
class HeldEndPoint : public WatchedEndPoint {
public:
    void OnCallFinished(H323Connection& connection, const ctl::String& token) override
    {
        WatchedEndPoint::OnCallFinished(connection, token);
        std::unique_lock guard(hold);
        inPass = true;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
    }
    std::mutex hold;
    std::condition_variable changed;
    bool inPass = false;
    bool released = false;
};

TEST_F(CallTest, CleanerAskedToStopDuringAPassEndsAfterIt)
{
    H323Peer peer(H323PeerScenario{});
    HeldEndPoint endpoint;
    // The endpoint's own cleaner goes, so that the pass below is the test's cleaner's.
    endpoint.ShutDown();
    ctl::String token;
    ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
    ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == 1; }));
    ASSERT_TRUE(endpoint.ClearCall(token, eEndedByLocalUser));
    // The endpoint's own cleaner may have ended either way, depending on whether
    // its shutdown met the pass that the release of all calls asked for.
    const std::string passEnded = "H323\tH323ConnectionsCleaner::Run - exiting thread (2)\r\n";
    const std::size_t endedBefore = sink.Count(passEnded);
    auto* cleaner = new H323ConnectionsCleaner(endpoint);
    cleaner->Signal();
    {
        std::unique_lock guard(endpoint.hold);
        endpoint.changed.wait(guard, [&] { return endpoint.inPass; });
    }
    ctl::Event done(false, false);
    cleaner->Stop(&done);
    {
        std::lock_guard guard(endpoint.hold);
        endpoint.released = true;
        endpoint.changed.notify_all();
    }
    done.Wait();
    EXPECT_EQ(sink.Count(passEnded), endedBefore + 1);
    EXPECT_EQ(endpoint.log.deleted, 1);
}

TEST(PeerScenarioTest, PeerOffersTheGivenTableOrItsOwn)
{
    H323Capabilities relay;
    relay.SetCapability(0, H323Capabilities::AppendPosition, new G7231Capability(8, false));
    H323PeerScenario scenario;
    scenario.capabilities = &relay;
    H323Peer withRelayTable(scenario);
    ASSERT_EQ(withRelayTable.capabilities.GetSize(), 1u);
    EXPECT_EQ(withRelayTable.capabilities.GetAt(0)->GetCapabilityName(), relay.GetAt(0)->GetCapabilityName());
    EXPECT_EQ(withRelayTable.capabilities.GetSet().Size(), 1u);
    H323Peer ownTable(H323PeerScenario{});
    EXPECT_EQ(ownTable.capabilities.GetSize(), 0u);
}

}  // namespace
}  // namespace h323
