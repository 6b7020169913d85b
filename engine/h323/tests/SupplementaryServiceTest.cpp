// H.450 supplementary services of a call (the invokes a peer sends, this side's
// replies, call transfer) and the H.245 jitter and miscellaneous indications.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CallWatch.h"
#include "TraceSink.h"
#include "h4502/testing/ApduFixtures.h"
#include "h225/AliasAddress.h"
#include "h225/TransportAddress.h"
#include "h245/JitterIndication.h"
#include "h245/MiscellaneousIndication.h"
#include "h323/G7231Capability.h"
#include "h323/H323Channel.h"
#include "h323/H323Connection.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportAddress.h"
#include "h4501/ArrayOf_AliasAddress.h"
#include "h4502/CTActiveArg.h"
#include "h4502/CTInitiateArg.h"
#include "h4502/CTUpdateArg.h"
#include "h4502/SubaddressTransferArg.h"
#include "testbed/common/Patience.h"
#include "testbed/h323peer/H323Peer.h"

namespace h323 {
namespace {

using namespace h450::fixtures;
using testbed::H323Peer;
using testbed::H323PeerScenario;
using testing::WatchedEndPoint;

constexpr std::uint32_t Wait = testbed::PatienceMs;

// A Facility with an empty body carrying the one APDU.
H323PeerScenario::Step FacilityWith(x880::ROS ros)
{
    // The APDU is captured by value because the step runs later, when the argument of FacilityWith
    // is gone.
    return [ros](H323SignalPDU& pdu, const H323Connection& connection) {
        pdu.BuildFacility(connection, true);
        pdu.AttachSupplementaryService(ros);
    };
}

// Encodes an expected APDU in the form in which the peer reports those it received, so that the
// two compare octet for octet.
Bytes ServiceOf(const x880::ROS& ros)
{
    h4501::SupplementaryService service = Carrying(ros);
    return Encoded(service);
}

// The octets of a fixture of the H.450 types.
Bytes Fixture(h4501::SupplementaryService (*build)())
{
    h4501::SupplementaryService service = build();
    return Encoded(service);
}

Bytes ErrorApdu(int invokeId, int errorCode)
{
    // The tag picks the return error among the ROS alternatives and has to be set before
    // GetReturnError is used.
    x880::ROS ros(0, 0);
    ros.SetTag(2, kTag);
    ros.GetReturnError()->invokeId.SetValue(invokeId);
    SetLocal(ros.GetReturnError()->errorCode, errorCode);
    return ServiceOf(ros);
}

Bytes RejectApdu(int invokeId)
{
    x880::ROS ros(0, 0);
    ros.SetTag(3, kTag);
    ros.GetReject()->invokeId.SetValue(invokeId);
    // Within the reject, tag 1 picks the invoke problem, whose value 1 is an unrecognized
    // operation in X.880.
    ros.GetReject()->problem.SetTag(1, kTag);
    ros.GetReject()->problem.GetInvokeProblem()->SetValue(1);
    return ServiceOf(ros);
}

// The rerouting number "ip$127.0.0.1:<port>" and the call identity.
Bytes InitiateArgument(const std::string& target, const char* identity)
{
    h4502::CTInitiateArg argument(16, 0);
    argument.callIdentity.SetValue(identity);
    auto& list = argument.reroutingNumber.destinationAddress;
    list.SetSize(1);
    auto& alias = static_cast<h225::AliasAddress&>(list[0]);
    // Tag 3 makes the alias a transport address; it is set first so that there is an address
    // object to fill.
    alias.SetTag(3, kTag);
    H323TransportAddress(ctl::String(target)).FillTransportAddress(*alias.GetTransportAddress());
    return ArgumentOctets(argument);
}

x880::ROS GlobalInvoke(int invokeId)
{
    // Starts as an invoke with local opcode 0, then switches the opcode to its global alternative,
    // an object identifier, and leaves the rest of the invoke as built.
    x880::ROS ros = Invoke(invokeId, 0);
    auto& opcode = ros.GetInvoke()->opcode;
    opcode.SetTag(1, kTag);
    static_cast<x691::ObjectId&>(*opcode.GetObject()).SetValue("0.0.8.450.1.7");
    return ros;
}

// An endpoint whose consent to a transfer a test can withhold, and which keeps the error codes of
// failed transfer setups for the test to read.
class TransferEndPoint : public WatchedEndPoint {
public:
    bool AcceptTransferInitiate(H323Connection& connection, const ctl::String& party) override
    {
        // With acceptInitiate false the base class is not asked at all; otherwise its answer
        // stands.
        return acceptInitiate && WatchedEndPoint::AcceptTransferInitiate(connection, party);
    }
    void OnTransferSetupError(H323Connection&, int errorCode) override
    {
        // The call log's lock and condition serve setupErrors as well, so a test can wait for an
        // error with log.WaitUntil just as it waits for the end of a call.
        std::lock_guard guard(log.lock);
        setupErrors.push_back(errorCode);
        log.changed.notify_all();
    }
    bool acceptInitiate = true;
    std::vector<int> setupErrors;
};

// Each case is a Facility from the peer with invoke id 7, followed by a
// Facility with the unknown opcode 15 (invoke 99) whose reject marks the end of
// this side's replies to the case.
TEST(SupplementaryServiceTest, InvokesGetTheirRepliesInOrder)
{
    // Opcodes 11 to 14 are sent with a well-formed argument, so that the traces expected for them
    // come from their handlers and not from a failed decode.
    h4502::CTActiveArg active(16, 0);
    h4502::CTUpdateArg update(16, 0);
    h4502::SubaddressTransferArg subaddress(16, 0);
    subaddress.redirectionSubaddress.SetTag(1, kTag);
    const std::uint8_t nsap[] = {0x47};
    static_cast<x691::OctetString&>(*subaddress.redirectionSubaddress.GetObject()).SetValue(nsap, 1);
    const Bytes activeArgument = ArgumentOctets(active);
    const Bytes updateArgument = ArgumentOctets(update);
    const Bytes subaddressArgument = ArgumentOctets(subaddress);
    const Bytes completeArgument = [] {
        h4502::CTCompleteArg complete(16, 0);
        return ArgumentOctets(complete);
    }();
    // An argument that is present but does not decode gets a trace and no reply, whereas a missing
    // one gets a return error.
    const Bytes undecodable = {0xFF};
    // Well formed on purpose: error 1006 then comes from the endpoint's refusal and not from
    // decoding.
    const Bytes refusedInitiate = InitiateArgument("ip$127.0.0.1:1720", "");

    const std::string notYet = " - functionality not yet implemented\r\n";
    // The replies leave out the closing reject of invoke 99. The trace is the beginning of a line,
    // and an empty one is not checked.
    const struct {
        const char* name;
        x880::ROS invoke;
        std::vector<Bytes> replies;
        std::string trace;
        bool acceptInitiate = true;
    } cases[] = {
        {"identify", Invoke(7, 7), {}, ""},
        {"abandon", Invoke(7, 8), {}, ""},
        {"active", Invoke(7, 11, &activeArgument), {}, "***** H323Connection::OnReceivedCallTransferActive" + notYet},
        {"complete", Invoke(7, 12, &completeArgument), {},
         "***** H323Connection::OnReceivedCallTransferComplete" + notYet},
        {"update", Invoke(7, 13, &updateArgument), {}, "***** H323Connection::OnReceivedCallTransferUpdate" + notYet},
        {"subaddress", Invoke(7, 14, &subaddressArgument), {},
         "***** H323Connection::OnReceivedSubaddressTransfer" + notYet},
        {"hold", Invoke(7, 101), {}, ""},
        {"retrieve", Invoke(7, 102), {}, ""},
        {"remote hold", Invoke(7, 103), {}, "***** H323Connection::OnReceivedRemoteCallHold" + notYet},
        {"remote retrieve", Invoke(7, 104), {}, "***** H323Connection::OnReceivedRemoteCallRetrieve" + notYet},
        {"unknown local", Invoke(7, 15), {Fixture(InvokeReject)},
         "H4501\tH323Connection::OnReceivedInvoke - invoke of unsupported local opcode: 15\r\n"},
        {"global", GlobalInvoke(7), {RejectApdu(7)},
         "H4501\tH323Connection::OnReceivedInvoke - invoke of unsupported global opcode: 0.0.8.450.1.7\r\n"},
        {"initiate without argument", Invoke(7, 9), {Fixture(ReturnError)},
         ""},
        {"initiate refused", Invoke(7, 9, &refusedInitiate), {ErrorApdu(7, 1006)}, "", false},
        {"setup without argument", Invoke(7, 10), {ErrorApdu(7, 1005)}, ""},
        {"undecodable initiate", Invoke(7, 9, &undecodable), {},
         "H4501\tH4501ArgumentDecode - invalid supplementary service argument:\r\n"},
    };
    // Every case gets a fresh sink, peer and endpoint, so traces and replies cannot leak from one
    // case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TraceSink sink;
        H323PeerScenario scenario;
        scenario.script = {FacilityWith(c.invoke), FacilityWith(Invoke(99, 15))};
        H323Peer peer(scenario);
        TransferEndPoint endpoint;
        endpoint.acceptInitiate = c.acceptInitiate;
        ctl::String token;
        ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);
        // Waits for the expected replies plus the marker's reject: one APDU for "hold", two for
        // "global". A surplus reply would come before the marker and take its place at the back,
        // so the comparison with RejectApdu(99) also catches replies that should not exist.
        std::vector<Bytes> replies = peer.WaitForServiceApdus(c.replies.size() + 1, Wait);
        ASSERT_EQ(replies.size(), c.replies.size() + 1);
        EXPECT_EQ(replies.back(), RejectApdu(99));
        replies.pop_back();
        EXPECT_EQ(replies, c.replies);
        if (!c.trace.empty()) {
            const std::string expected = c.trace;
            const auto traces = sink.Traces();
            // A match must start at position 0, but the line may go on after the expected text.
            EXPECT_TRUE(std::any_of(traces.begin(), traces.end(),
                                    [&](const std::string& t) { return t.rfind(expected, 0) == 0; }))
                << expected;
        }
        // The call has to be deleted before the endpoint and the peer go out of scope at the end
        // of the turn.
        endpoint.ClearCall(token, eEndedByLocalUser);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
        // No second call was placed.
        EXPECT_EQ(endpoint.log.reasons.size(), 1u);
    }
}

// The peer asks this side to transfer the call to the peer itself: this side
// places a second call whose Setup carries callTransferSetup with the identity.
// The peer takes it as a transfer for an empty identity, and then the first
// call ends as forwarded; it refuses 1234 with error 1005, which the first
// call's peer hears in a Facility.
TEST(SupplementaryServiceTest, TransferPlacesTheSecondCallAndEndsOrRefusesTheFirst)
{
    // The peer's reaction depends on the identity alone: the empty one takes the accepting path,
    // "1234" the refusing one.
    for (const char* identity : {"", "1234"}) {
        SCOPED_TRACE(identity);
        const bool accepted = *identity == '\0';
        testing::TraceSink sink;
        H323PeerScenario scenario;
        // Only the first call runs the script; the second goes to the same peer and must not ask
        // for yet another transfer.
        scenario.scriptedCalls = 1;
        // The address is known once the peer listens, so the step reads it then.
        std::string target;
        // Captures by reference, so target and identity are read when the step runs. Both outlive
        // the peer, which is declared after them.
        scenario.script = {[&](H323SignalPDU& pdu, const H323Connection& connection) {
            const Bytes argument = InitiateArgument(target, identity);
            FacilityWith(Invoke(7, 9, &argument))(pdu, connection);
        }};
        H323Peer peer(scenario);
        // Has to be set before MakeCall, since the call sets off the step that reads it.
        target = peer.Address();
        TransferEndPoint endpoint;
        ctl::String token;
        ASSERT_NE(endpoint.MakeCall(ctl::String(peer.Address()), token), nullptr);

        // The second call's Setup: the peer's second APDU after its own.
        const std::vector<Bytes> received = peer.WaitForServiceApdus(accepted ? 1 : 2, Wait);
        ASSERT_GE(received.size(), 1u);
        // The expected APDU is built by hand: invoke id 0 with opcode 10, carrying the same
        // identity the peer sent in its initiate.
        h4502::CTSetupArg setupArgument(16, 0);
        setupArgument.callIdentity.SetValue(identity);
        const Bytes setupOctets = ArgumentOctets(setupArgument);
        h4501::SupplementaryService setup = Carrying(Invoke(0, 10, &setupOctets));
        EXPECT_EQ(received[0], Encoded(setup));
        EXPECT_EQ(sink.Count("H323\tH323EndPoint::SetupTransfer - transferring call to: " + target + "\r\n"), 1u);

        if (accepted) {
            // The first call ends on its own here, without a ClearCall from the test.
            ASSERT_TRUE(endpoint.log.WaitUntil([&] { return !endpoint.log.reasons.empty(); }));
            EXPECT_EQ(endpoint.log.reasons[0], eEndedByCallForwarded);
            EXPECT_TRUE(endpoint.setupErrors.empty());
        }
        else {
            // The refusal reached the first call's peer with the initiate's id.
            ASSERT_EQ(received.size(), 2u);
            EXPECT_EQ(received[1], ErrorApdu(7, 1005));
            // The peer may have the error before this side's callback has run, so the callback is
            // waited for separately.
            ASSERT_TRUE(endpoint.log.WaitUntil([&] { return !endpoint.setupErrors.empty(); }));
            EXPECT_EQ(endpoint.setupErrors, std::vector<int>{1005});
            // A refused transfer leaves the first call up.
            EXPECT_TRUE(endpoint.log.reasons.empty());
        }
        endpoint.ReleaseAllCalls(eEndedByLocalUser);
        // Two deletions in either case: the first call and the one placed for the transfer,
        // whichever of them has ended already.
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 2; }));
    }
}

// A channel that runs nothing and records the indications it is handed.
class RecordingChannel : public H323UnidirectionalChannel {
public:
    RecordingChannel(H323Connection& connection, H323Capability& capability, Directions direction, unsigned number,
                     bool fromRemote)
        : H323UnidirectionalChannel(connection, capability, direction)
    {
        // The number is set here because no channel signalling runs that would assign one. It
        // includes the side that opened the channel, which keeps the two channels numbered 5
        // apart.
        SetNumber(H323ChannelNumber(number, fromRemote));
    }
    bool OnSendingPDU(h245::OpenLogicalChannel&) override { return true; }
    bool Open() override { return true; }
    void Receive() override {}
    void Transmit() override {}
    void OnMiscellaneousIndication(const h245::MiscellaneousIndication_type&) override { ++miscellaneous; }
    int miscellaneous = 0;
};

// Replaces the jitter callback with a record of its arguments, so a test sees which channel was
// looked up and how the fields were converted.
class JitterConnection : public H323Connection {
public:
    explicit JitterConnection(H323EndPoint& endpoint) : H323Connection(endpoint, 1, false, false) {}
    void OnLogicalChannelJitter(H323Channel* channel, std::uint32_t jitter, int skipped, int buffer) override
    {
        calls.push_back({channel, jitter, skipped, buffer});
    }
    struct Call {
        H323Channel* channel;
        std::uint32_t jitter;
        int skipped;
        int buffer;
        // Compares the channel by pointer, so a report for the wrong channel 5 counts as a
        // difference.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

class IndicationTest : public ::testing::Test {
protected:
    IndicationTest()
    {
        // Channel 5 is both this side's transmit channel and the peer's.
        auto own = std::make_unique<RecordingChannel>(connection, capability, H323Channel::IsTransmitter, 5, false);
        auto peers = std::make_unique<RecordingChannel>(connection, capability, H323Channel::IsReceiver, 5, true);
        // The plain pointers are taken before ownership moves to the connection, and they are
        // usable only while it keeps the channels.
        transmit = own.get();
        receive = peers.get();
        connection.GetLogicalChannels().AddEstablished(std::move(own));
        connection.GetLogicalChannels().AddEstablished(std::move(peers));
    }

    testing::TraceSink sink;
    // Members are destroyed in reverse order, so the connection goes before the capability and the
    // endpoint that were passed by reference to it and its channels.
    H323EndPoint endpoint;
    G7231Capability capability{1, false};
    JitterConnection connection{endpoint};
    RecordingChannel* transmit;
    RecordingChannel* receive;
};

TEST_F(IndicationTest, JitterReachesTheChannelOfItsScope)
{
    // The values are the tags of the scope's alternatives and go straight into SetTag.
    enum Scope { Channel = 0, Resource = 1, Whole = 2 };
    // Mantissas 1, 2 and 3 count as 2.5, 5 and 7.5, times ten to the exponent less one: 1/3 gives
    // 2.5 * 100 = 250, 2/2 gives 5 * 10 = 50 and 3/7 gives 7.5 * 1000000 = 7500000, while 0/0
    // gives 0. A count that was not sent arrives as -1. The unknown channel 6 and the resource
    // scope lead to no callback.
    const struct {
        Scope scope;
        unsigned channel;
        unsigned mantissa;
        unsigned exponent;
        std::optional<int> skipped;
        std::optional<int> buffer;
        std::vector<JitterConnection::Call> calls;
    } cases[] = {
        {Whole, 0, 1, 3, {}, {}, {{nullptr, 250, -1, -1}}},
        {Whole, 0, 0, 0, 4, 1000, {{nullptr, 0, 4, 1000}}},
        {Whole, 0, 3, 7, {}, {}, {{nullptr, 7500000, -1, -1}}},
        {Channel, 5, 2, 2, 1, {}, {{nullptr, 50, 1, -1}}},  // channel filled in below
        {Channel, 6, 2, 2, {}, {}, {}},
        {Resource, 0, 1, 1, {}, {}, {}},
    };
    // Taken by value because the expected channel is patched below.
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.scope) + "/" + std::to_string(c.mantissa) + "/" + std::to_string(c.exponent));
        connection.calls.clear();
        h245::JitterIndication indication;
        indication.scope.SetTag(c.scope, kTag);
        if (c.scope == Channel)
            static_cast<x691::Integer&>(*indication.scope.GetObject()).SetValue(static_cast<int>(c.channel));
        indication.estimatedReceivedJitterMantissa.SetValue(static_cast<int>(c.mantissa));
        indication.estimatedReceivedJitterExponent.SetValue(static_cast<int>(c.exponent));
        if (c.skipped) {
            // Marks the optional field as present; cases that skip this step expect -1 for it.
            indication.IncludeOptionalField(0);
            indication.skippedFrameCount.SetValue(*c.skipped);
        }
        if (c.buffer) {
            indication.IncludeOptionalField(1);
            indication.additionalDecoderBuffer.SetValue(*c.buffer);
        }
        // The peer reports on what it receives, so channel 5 has to resolve to this side's
        // transmit channel and not to the peer's own channel 5.
        if (c.scope == Channel && !c.calls.empty())
            c.calls[0].channel = transmit;
        EXPECT_TRUE(connection.OnH245_JitterIndication(indication));
        EXPECT_EQ(connection.calls, c.calls);
    }
    EXPECT_EQ(sink.Count("H323Connection::OnH245_JitterIndication - scope = wholeMultiplex, type = jitterIndication\r\n"),
              3u);
}

// The reverse of the jitter lookup: here number 5 means the channel the peer opened, so the
// receiver counts the indication and the transmitter does not.
TEST_F(IndicationTest, MiscellaneousIndicationLooksAmongThePeersChannels)
{
    h245::MiscellaneousIndication indication;
    indication.logicalChannelNumber.SetValue(5);
    indication.type.SetTag(0, kTag);  // logicalChannelActive
    EXPECT_TRUE(connection.OnH245_MiscellaneousIndication(indication));
    EXPECT_EQ(receive->miscellaneous, 1);
    EXPECT_EQ(transmit->miscellaneous, 0);

    indication.logicalChannelNumber.SetValue(6);
    // No channel has number 6, yet the indication is still traced and answered with true.
    EXPECT_TRUE(connection.OnH245_MiscellaneousIndication(indication));
    EXPECT_EQ(sink.Count("H323Connection::OnH245_MiscellaneousIndication - chan = 6, type = logicalChannelActive\r\n"),
              1u);
}

// Hold and retrieve notifications set and clear every channel's pause flag.
TEST_F(IndicationTest, HoldNotificationsPauseEveryChannel)
{
    // Opcode 101 holds and 102 retrieves; the second hold shows that a retrieve leaves the
    // channels able to pause again.
    for (const int opcode : {101, 102, 101}) {
        H323SignalPDU pdu;
        pdu.BuildFacility(connection, true);
        pdu.AttachSupplementaryService(Invoke(1, opcode));
        // Handed straight to the connection, so the flags can be checked without a peer or any
        // waiting.
        connection.HandleSupplementaryServicePDU(pdu);
        EXPECT_EQ(transmit->IsPaused(), opcode == 101);
        EXPECT_EQ(receive->IsPaused(), opcode == 101);
    }
}

}  // namespace
}  // namespace h323
