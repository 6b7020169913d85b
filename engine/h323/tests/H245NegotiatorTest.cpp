// The H.245 negotiators and the connection's control dispatch, with the
// messages this side sends recorded as their PER octets, on the test clock and
// a random source that the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TestClock.h"
#include "TraceSink.h"
#include "h225/TransportAddress.h"
#include "h245/CommandMessage.h"
#include "h245/IndicationMessage.h"
#include "h245/AudioMode.h"
#include "h245/H222Capability.h"
#include "h245/MasterSlaveDetermination.h"
#include "h245/ModeDescription.h"
#include "h245/ModeElement.h"
#include "h245/MasterSlaveDeterminationAck.h"
#include "h245/MultiplexCapability.h"
#include "h245/RequestMessage.h"
#include "h245/RequestMode.h"
#include "h245/RoundTripDelayResponse.h"
#include "h245/TerminalCapabilitySet.h"
#include "h245/TerminalCapabilitySetAck.h"
#include "h245/UserInputIndication.h"
#include "h245/UserInputIndication_signal.h"
#include "x691/ConstrainedString.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/H223LogicalChannelParameters.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters_multiplexParameters.h"
#include "h245/OpenLogicalChannelReject.h"
#include "h323/G7231Capability.h"
#include "h323/H245NegLogicalChannel.h"
#include "h323/H245Negotiator.h"
#include "h323/H323Connection.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323EndPoint.h"
#include "h323/StackRandom.h"
#include "h323/Timer.h"
#include "h323/TimerThread.h"
#include "x691/PERStream.h"

namespace h323 {
namespace {

using testing::TestClock;
using testing::TraceSink;

// Numbers handed out in the order the test queued them, then the fallback.
class QueuedRandom : public StackRandom {
public:
    // Seeding does nothing, so code that seeds the source it is given cannot disturb the numbers a
    // test has queued.
    void Seed(std::uint32_t) override {}
    // Takes the numbers first in, first out. The lock keeps the check for an empty queue and the
    // removal together when several threads draw.
    std::uint32_t Next() override
    {
        std::lock_guard guard(lock_);
        // Running out is not an error. Code that draws more often than the test foresaw gets the
        // same number each time, 0 unless the test changed it.
        if (numbers_.empty())
            return fallback;
        const std::uint32_t number = numbers_.front();
        numbers_.pop_front();
        return number;
    }
    // Appends to what is still queued, so numbers left over from an earlier step are handed out
    // first.
    void Queue(std::initializer_list<std::uint32_t> numbers)
    {
        std::lock_guard guard(lock_);
        numbers_.insert(numbers_.end(), numbers);
    }

    // Atomic because the fixture writes it without taking the lock that Next holds while reading
    // it.
    std::atomic<std::uint32_t> fallback{0};

private:
    std::mutex lock_;
    std::deque<std::uint32_t> numbers_;
};

// Gives two upper-case digits per octet with single spaces between them and none at the ends: the
// octets 0x20 and 0xA0 become "20 A0", and an empty buffer becomes an empty string. The expected
// strings in the tests follow this form exactly.
std::string Hex(const ctl::MemoryBuffer& octets)
{
    std::string text;
    for (std::uint32_t i = 0; i < octets.size; ++i) {
        // Just enough for the longest piece: a space, two digits and the terminating zero.
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", octets.data[i]);
        text += byte;
    }
    return text;
}

ctl::MemoryBuffer Encoded(H323ControlPDU& pdu)
{
    x691::PERStream stream;
    pdu.Encode(stream);
    // Must come before the stream's data and size are read, because the encoding is only finished
    // here.
    stream.CompleteEncoding();
    return ctl::MemoryBuffer(stream.data, stream.size);
}

// A connection without transports: what it would send, the negotiation errors
// it hears and the reasons it would be cleared with.
class RecordingConnection : public H323Connection {
public:
    explicit RecordingConnection(H323EndPoint& endpoint) : H323Connection(endpoint, 1, true, false) {}

    // The message is turned into text at once, so the record does not depend on what the caller
    // does with the PDU afterwards. Returning true tells the caller that it was sent.
    bool WriteControlPDU(H323ControlPDU& pdu) override
    {
        std::lock_guard guard(recordLock);
        sent.push_back(Hex(Encoded(pdu)));
        return true;
    }
    // Records the source as its number, then a space and the text. In the tests below 0 goes with
    // the master/slave determination, 1 with the capability exchange, 2 with logical channels and
    // 4 with the round trip delay.
    bool OnNegotiationError(NegotiationErrorSource source, const char* text) override
    {
        std::lock_guard guard(recordLock);
        errors.push_back(std::to_string(source) + " " + text);
        return true;
    }
    // Only notes the reason and does not pass the call on to the base class, so the connection
    // stays usable and a test can look at it after it would have been cleared.
    void ClearCall(std::uint32_t reason) override
    {
        std::lock_guard guard(recordLock);
        cleared.push_back(reason);
    }
    void OnUserInputText(const ctl::String& text) override
    {
        std::lock_guard guard(recordLock);
        userInput.push_back(text);
    }
    // Claims that the conflict was resolved. For a channel of the peer this answer leads to Start
    // being tried a second time. The number is described here, while the channel still exists.
    bool OnConflictingLogicalChannel(H323Channel& channel) override
    {
        std::lock_guard guard(recordLock);
        conflicts.push_back(channel.GetNumber().Describe());
        return true;
    }
    // Puts the connection where it would be after offering fast start itself, without any
    // signalling. The connection owns the channel from here on.
    void AddFastStartChannel(std::unique_ptr<H323Channel> channel)
    {
        fastStartState_ = eFastStartInitiate;
        fastStartChannels_.push_back(std::move(channel));
    }
    // Writes the state directly. None of the work that belongs to a real change of state is done.
    void SetState(std::uint32_t state) { connectionState_ = state; }
    void SetApplication(const char* name) { remoteApplication_ = name; }
    void SetAnswer(AnswerCallResponse response) { answerResponse_ = response; }

    // Returns a copy made under the lock, so a test can compare it while a time-out on another
    // thread may still add to the record.
    std::vector<std::string> Sent()
    {
        std::lock_guard guard(recordLock);
        return sent;
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard guard(recordLock);
        return errors;
    }
    // Empties only the messages and the errors. The clearing reasons, user input and conflicts go
    // on growing, so a test that needs those fresh has to take a new connection.
    void Forget()
    {
        std::lock_guard guard(recordLock);
        sent.clear();
        errors.clear();
    }

    // Decodes and dispatches the octets as a received control buffer.
    bool Receive(const ctl::MemoryBuffer& octets)
    {
        x691::PERStream stream(octets);
        return HandleControlData(stream);
    }
    // Encodes the message first, so a test's PDU passes through the PER encoder and decoder as one
    // from the network would, instead of being handed over as an object.
    bool Receive(H323ControlPDU& pdu) { return Receive(Encoded(pdu)); }

    // Not recursive: a test that holds it must not call Sent, Errors or Forget, which take it
    // themselves.
    std::mutex recordLock;
    std::vector<std::string> sent;
    std::vector<std::string> errors;
    std::vector<std::uint32_t> cleared;
    std::vector<std::string> userInput;
    std::vector<std::string> conflicts;
};

class H245Test : public ::testing::Test {
protected:
    // The clock and the random source are replaced before any endpoint or connection exists, so
    // that these see only the test's own from their construction on.
    void SetUp() override
    {
        previousClock_ = SetStackClock(&clock);
        previousRandom_ = SetStackRandom(&random);
    }
    void TearDown() override
    {
        // The connection goes first because it was built with a reference to the endpoint.
        connection_.reset();
        endpoint_.reset();
        ctl::Event done(false, false);
        // The timer thread has to be finished before the stack's own clock is put back and the
        // fixture's clock is destroyed. Otherwise it could go on using a clock that no longer
        // exists.
        TimerThread::Stop(&done);
        done.Wait();
        SetStackRandom(previousRandom_);
        SetStackClock(previousClock_);
    }
    // The connection's determination number is the next queued one.
    RecordingConnection& Connection(std::uint32_t determinationNumber = 0)
    {
        // Any earlier connection and endpoint are dropped first, so tests can call this in a loop
        // for a fresh start. References from an earlier call are invalid afterwards.
        connection_.reset();
        endpoint_.reset();
        // The call's identifiers draw from the source too.
        random.fallback = determinationNumber;
        // With an empty queue each draw made while the two objects are built gives
        // determinationNumber, however many identifiers are drawn before the determination itself.
        // Numbers queued before this call would be used up here, so a test has to queue its own
        // afterwards.
        endpoint_ = std::make_unique<H323EndPoint>();
        connection_ = std::make_unique<RecordingConnection>(*endpoint_);
        // Later draws fall back to 0 again, so a new determination does not repeat the number by
        // accident.
        random.fallback = 0;
        return *connection_;
    }
    // Leaves the endpoint in place. The reference that Connection returned must not be used after
    // this.
    void DropConnection() { connection_.reset(); }

    // These three are declared before the endpoint and the connection, so they are destroyed after
    // them.
    TraceSink sink;
    TestClock clock;
    QueuedRandom random;

private:
    // Declared before the connection, which refers to it, so that it is also destroyed after it.
    std::unique_ptr<H323EndPoint> endpoint_;
    std::unique_ptr<RecordingConnection> connection_;
    StackClock* previousClock_ = nullptr;
    StackRandom* previousRandom_ = nullptr;
};


// The terminal types are compared first and the lower one loses: a remote 60 makes this side
// master, a remote 80 makes it slave. Only a remote 70, equal to this side's type, brings the
// numbers into play.
TEST_F(H245Test, MasterSlaveDecisionTable)
{
    struct Row {
        unsigned remoteType;
        std::uint32_t remoteNumber;
        std::uint32_t localNumber;
        H245NegMasterSlaveDetermination::Results result;
        const char* answer;
    };
    // With equal types the remote number minus the local one, modulo 2^24, decides. 5 - 3 = 2 lies
    // below 0x800000, so this side is master. 3 - 5 wraps to 0xFFFFFE, so it is slave. A
    // difference of exactly 0x800000 or of 0 names no winner.
    const Row rows[] = {
        {60, 100, 200, H245NegMasterSlaveDetermination::e_DeterminedMaster, "20 A0"},  // ack, decision slave
        {80, 100, 200, H245NegMasterSlaveDetermination::e_DeterminedSlave, "20 80"},
        {70, 5, 3, H245NegMasterSlaveDetermination::e_DeterminedMaster, "20 A0"},
        {70, 3, 5, H245NegMasterSlaveDetermination::e_DeterminedSlave, "20 80"},
        {70, 3 + 0x800000, 3, H245NegMasterSlaveDetermination::e_Indeterminate, "21 00"},  // reject identicalNumbers
        {70, 9, 9, H245NegMasterSlaveDetermination::e_Indeterminate, "21 00"},
    };
    for (const Row& row : rows) {
        // Each row needs its own connection, because the local number is drawn while the
        // connection is built.
        RecordingConnection& connection = Connection(row.localNumber);
        H323ControlPDU incoming;
        incoming.BuildMasterSlaveDetermination(row.remoteType, row.remoteNumber);
        EXPECT_TRUE(connection.Receive(incoming));
        auto& determination = connection.GetMasterSlaveDetermination();
        EXPECT_EQ(determination.GetResult(), row.result) << row.remoteType << " " << row.remoteNumber;
        EXPECT_EQ(connection.Sent(), std::vector<std::string>{row.answer}) << row.remoteNumber;
        // A decision leaves the negotiator waiting for the peer's own acknowledgement, hence
        // Incoming. A tie is rejected and leaves nothing to wait for.
        EXPECT_EQ(determination.GetState(), row.result == H245NegMasterSlaveDetermination::e_Indeterminate
                                                ? H245NegMasterSlaveDetermination::e_Idle
                                                : H245NegMasterSlaveDetermination::e_Incoming);
    }
}

TEST_F(H245Test, MirroredNumbersEndAfterNineDeterminations)
{
    RecordingConnection& connection = Connection();
    // Queued after Connection, whose construction would otherwise consume them. All nine differ,
    // so each new attempt can be told from the last.
    random.Queue({11, 12, 13, 14, 15, 16, 17, 18, 19});
    auto& determination = connection.GetMasterSlaveDetermination();
    ASSERT_TRUE(determination.Start(false));
    // The peer mirrors every number this side draws.
    for (int turn = 0; turn < 9; ++turn) {
        H323ControlPDU mirror;
        // Type 70 equals this side's type and the number is the one just drawn, so the difference
        // is 0 and each turn is a tie.
        mirror.BuildMasterSlaveDetermination(70, determination.GetDeterminationNumber());
        connection.Receive(mirror);
    }
    // The count includes the determination that Start sent before the first mirror arrived. Giving
    // up then shows as one error, not as a further message.
    EXPECT_EQ(connection.Sent().size(), 9u);
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"0 Retries exceeded"});
    EXPECT_EQ(determination.GetState(), H245NegMasterSlaveDetermination::e_Idle);
    EXPECT_FALSE(determination.IsDetermined());
}

// An acknowledgement names the role of the side that receives it. This side worked out from 3 - 5
// that it is slave, so being told that it is master contradicts its own decision.
TEST_F(H245Test, AckAgainstTheDecisionIsAMismatch)
{
    RecordingConnection& connection = Connection(5);
    H323ControlPDU incoming;
    incoming.BuildMasterSlaveDetermination(70, 3);  // local is slave
    connection.Receive(incoming);
    H323ControlPDU ack;
    ack.BuildMasterSlaveDeterminationAck(false);  // tells this side it is master
    connection.Receive(ack);
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"0 Master/Slave mismatch"});
    // The mismatch is reported, but the result this side worked out is not overwritten by the
    // peer's claim.
    EXPECT_EQ(connection.GetMasterSlaveDetermination().GetResult(), H245NegMasterSlaveDetermination::e_DeterminedSlave);
}

TEST_F(H245Test, DeterminationTimesOutWithARelease)
{
    RecordingConnection& connection = Connection();
    ASSERT_TRUE(connection.GetMasterSlaveDetermination().Start(false));
    // Drops the determination that Start sent, so that only what the time-out sends is left to
    // compare.
    connection.Forget();
    // One millisecond short of the 30 s limit nothing may happen, and the next millisecond must
    // fire the timer. The checks rely on Advance having run the expired timers by the time it
    // returns.
    clock.Advance(29999);
    EXPECT_TRUE(connection.Sent().empty());
    clock.Advance(1);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{"62 00"});  // masterSlaveDeterminationRelease
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"0 Timeout"});
}

TEST_F(H245Test, NoTimeOutReachesAConnectionThatIsGone)
{
    // Keeps the timer thread running once the connection's timers are gone.
    Timer other;
    RecordingConnection& connection = Connection();
    ASSERT_TRUE(connection.GetMasterSlaveDetermination().Start(false));
    ASSERT_TRUE(connection.GetCapabilityExchange().Start(false, false));
    // Both negotiators have a timer running at this point. Destroying the connection has to stop
    // them, or the thread that runs them would call into freed objects.
    DropConnection();
    clock.Advance(30000);
    // The trace is what the time-out handler writes when it runs in the state that Start leaves
    // behind, so a count of 0 shows that it did not run.
    EXPECT_EQ(sink.Count("H245\tH245NegMasterSlaveDetermination::HandleTimeout - timeout on MasterSlaveDetermination: "
                         "state = Outgoing\r\n"),
              0u);
}

TEST_F(H245Test, CapabilityExchangeSequenceAndAcks)
{
    RecordingConnection& connection = Connection();
    auto& exchange = connection.GetCapabilityExchange();
    ASSERT_TRUE(exchange.Start(false, false));
    // The number is counted up for each set, so the first one sent is 1, not 0.
    EXPECT_EQ(exchange.GetOutSequenceNumber(), 1u);
    EXPECT_EQ(exchange.GetState(), H245NegTerminalCapabilitySet::e_InProgress);
    H323ControlPDU other;
    // Acknowledges a set that was not sent. Only the number of the outstanding set may end the
    // exchange, so the state stays as it was.
    other.BuildTerminalCapabilitySetAck(2);
    connection.Receive(other);
    EXPECT_EQ(exchange.GetState(), H245NegTerminalCapabilitySet::e_InProgress);
    // Written out as octets, so this step does not depend on this side's own encoder. The last
    // octet is the sequence number, as in "21 80 05" for set 5 in the next test.
    const ctl::MemoryBuffer ack(std::vector<std::uint8_t>{0x21, 0x80, 0x01}.data(), 3);
    connection.Receive(ack);
    EXPECT_EQ(exchange.GetState(), H245NegTerminalCapabilitySet::e_Sent);
    // Renegotiations count on and wrap after 255.
    for (int set = 2; set <= 256; ++set) {
        ASSERT_TRUE(exchange.Start(true, false));
        H323ControlPDU next;
        next.BuildTerminalCapabilitySetAck(exchange.GetOutSequenceNumber());
        connection.Receive(next);
    }
    EXPECT_EQ(exchange.GetOutSequenceNumber(), 0u);
    EXPECT_EQ(exchange.GetState(), H245NegTerminalCapabilitySet::e_Sent);
}

TEST_F(H245Test, PeersSetsAreAnsweredOnceAndASetWithAnotherMultiplexIsRefused)
{
    RecordingConnection& connection = Connection();
    H323ControlPDU set;
    // Sequence number 5. The set is built from this side's own capabilities, and as that table is
    // empty it offers none.
    set.BuildTerminalCapabilitySet(connection.GetLocalCapabilities(), 60, 5, false);
    connection.Receive(set);
    // Nothing of it matches this side's empty table: the peer pauses this
    // side's transmitters, and the set is acknowledged.
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{"21 80 05"});
    EXPECT_TRUE(connection.GetCapabilityExchange().HasReceivedCapabilities());
    // The same number again, also after a release, is ignored.
    connection.Forget();
    // The number 5 was already dealt with, so there is no second acknowledgement. The release in
    // between is reported as an error but does not make the old number new again.
    connection.Receive(set);
    H323ControlPDU release;
    release.BuildIndication(H323ControlPDU::e_terminalCapabilitySetRelease);
    connection.Receive(release);
    connection.Receive(set);
    EXPECT_TRUE(connection.Sent().empty());
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"1 Aborted"});

    H323ControlPDU foreign;
    // Takes number 6, since another set numbered 5 would be ignored before its multiplex was
    // looked at.
    h245::TerminalCapabilitySet& body = foreign.BuildTerminalCapabilitySet(connection.GetLocalCapabilities(), 60, 6, false);
    // Choosing the alternative also creates its object, so this has to come before the cast on the
    // next line.
    body.multiplexCapability.SetTag(1, x691::DefaultTagClass);  // h222Capability
    static_cast<h245::H222Capability&>(*body.multiplexCapability.GetObject()).numberOfVCs.SetValue(1);
    connection.Receive(foreign);
    // Checked with an assertion because the first element is read below. The record was last
    // emptied before the repeated sets and stayed empty through them.
    ASSERT_EQ(connection.Sent().size(), 1u);
    H323ControlPDU reject;
    reject.BuildTerminalCapabilitySetReject(6, 0);
    EXPECT_EQ(connection.Sent()[0], Hex(Encoded(reject)));
    // Refusing the multiplex also ends the call, and the recorded reason is the only one so far:
    // the first set and the release did not clear it.
    EXPECT_EQ(connection.cleared, std::vector<std::uint32_t>{eEndedByCapabilityExchange});
}

TEST_F(H245Test, CapabilityExchangeTimesOutWithARelease)
{
    RecordingConnection& connection = Connection();
    ASSERT_TRUE(connection.GetCapabilityExchange().Start(false, false));
    // Drops the set that Start sent, which leaves only the release to compare.
    connection.Forget();
    clock.Advance(30000);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{"63 00"});  // terminalCapabilitySetRelease
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"1 Timeout"});
    EXPECT_EQ(connection.GetCapabilityExchange().GetState(), H245NegTerminalCapabilitySet::e_Idle);
}

TEST_F(H245Test, RoundTripRequestsOnTheTestClock)
{
    RecordingConnection& connection = Connection();
    // The peer's request is answered with its number.
    H323ControlPDU request;
    request.BuildRoundTripDelayRequest(77);
    connection.Receive(request);
    H323ControlPDU response;
    response.BuildRoundTripDelayResponse(77);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{Hex(Encoded(response))});
    connection.Forget();

    // Nothing leaves before the call is established.
    connection.StartRoundTripDelay();
    EXPECT_TRUE(connection.Sent().empty());
    connection.SetState(eEstablishedConnection);
    // The first call sends request number 1. The second finds it still unanswered and sends
    // nothing, so there is one message whose last octet is 1.
    connection.StartRoundTripDelay();
    connection.StartRoundTripDelay();
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{"09 00 01"});
    auto& roundTrip = connection.GetRoundTripDelay();
    // A response to an older number changes nothing.
    H323ControlPDU older;
    // Number 0 comes before the outstanding 1, so this side goes on waiting.
    older.BuildRoundTripDelayResponse(0);
    connection.Receive(older);
    EXPECT_TRUE(roundTrip.IsAwaitingResponse());
    // Unanswered: the one allowed request is used up; the next check comes 60 s on.
    clock.Advance(10000);
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"4 Timeout"});
    EXPECT_EQ(roundTrip.GetRetryCount(), 0u);
    // Together with the 10 s above this makes 59999 ms since the request, one short of the 60 s at
    // which the connection looks at the round trip again.
    clock.Advance(49999);
    connection.StartRoundTripDelay();
    EXPECT_EQ(sink.Count("H245\tH323Connection::StartRoundTripDelay - remote failed to respond to PDU\r\n"), 0u);
    clock.Advance(1);
    // Now 60000 ms have passed and no retry is left, so the silent peer is traced and no second
    // request goes out. That is why one message is still expected below.
    connection.StartRoundTripDelay();
    EXPECT_EQ(sink.Count("H245\tH323Connection::StartRoundTripDelay - remote failed to respond to PDU\r\n"), 1u);
    EXPECT_EQ(connection.Sent().size(), 1u);
}

TEST_F(H245Test, AnsweredRoundTripAllowsTheNextRequest)
{
    RecordingConnection& connection = Connection();
    connection.SetState(eEstablishedConnection);
    connection.StartRoundTripDelay();
    H323ControlPDU answer;
    answer.BuildRoundTripDelayResponse(1);
    connection.Receive(answer);
    // An answer sets the count back to 3, where the unanswered request of the previous test left
    // it at 0. With retries in hand the next check may send again.
    EXPECT_EQ(connection.GetRoundTripDelay().GetRetryCount(), 3u);
    // Covers the whole 60 s between two checks, as otherwise the second call would come too early.
    clock.Advance(60000);
    connection.StartRoundTripDelay();
    EXPECT_EQ(connection.Sent(), (std::vector<std::string>{"09 00 01", "09 00 02"}));
}

TEST_F(H245Test, RequestsCommandsAndIndicationsThisSideAnswersItself)
{
    RecordingConnection& connection = Connection();
    H323ControlPDU mode;
    // BuildRequest chooses the alternative, so the pointer taken here refers to the request inside
    // the message and not to a copy.
    h245::RequestMode& request = *mode.BuildRequest(H323ControlPDU::e_requestMode).GetRequestMode();
    request.sequenceNumber.SetValue(7);
    // The lists start without elements, so each is given its size before an element is indexed.
    // The request asks for one mode made of one element.
    request.requestedModes.SetSize(1);
    auto& description = static_cast<h245::ModeDescription&>(request.requestedModes[0]);
    description.SetSize(1);
    auto& element = static_cast<h245::ModeElement&>(description[0]);
    // The outer choice has to be made before the inner one, because the object that holds the
    // inner choice is created by it.
    element.type.SetTag(2, x691::DefaultTagClass);  // audioMode
    element.type.GetObject()->SetTag(1, x691::DefaultTagClass);  // g711Alaw64k
    connection.Receive(mode);
    // The third octet repeats the sequence number 7 of the request, which lets the peer match the
    // answer to it.
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{"27 00 07 00"});
    connection.Forget();

    H323ControlPDU loopOff;
    loopOff.BuildCommand(1);  // maintenanceLoopOffCommand
    connection.Receive(loopOff);
    H323ControlPDU notUnderstood;
    // The answer is built from the refused message, so the expected octets depend on the very
    // command that was sent.
    notUnderstood.BuildFunctionNotUnderstood(loopOff);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{Hex(Encoded(notUnderstood))});
    connection.Forget();

    H323ControlPDU vendor;
    vendor.BuildIndication(17);  // vendorIdentification
    // An indication wants no reply, so one that this side makes no use of is not reported back the
    // way the command above is.
    connection.Receive(vendor);
    EXPECT_TRUE(connection.Sent().empty());
}

TEST_F(H245Test, UserInputReachesTheHooksAsText)
{
    RecordingConnection& connection = Connection();
    H323ControlPDU text;
    h245::UserInputIndication& alphanumeric = *text.BuildIndication(13).GetUserInputIndication();
    // The alternative has to be chosen first: only then is there a string object for the cast on
    // the next line.
    alphanumeric.SetTag(1, x691::DefaultTagClass);
    static_cast<x691::ConstrainedString&>(*alphanumeric.GetObject()).SetValue("hello");
    EXPECT_TRUE(connection.Receive(text));
    H323ControlPDU tone;
    h245::UserInputIndication& signal = *tone.BuildIndication(13).GetUserInputIndication();
    signal.SetTag(3, x691::DefaultTagClass);
    signal.GetUserInputIndication_signal()->signalType.SetValue("5");
    EXPECT_TRUE(connection.Receive(tone));
    // Both forms end in the same hook and in the order of arrival. A tone comes through as the one
    // character it names, so the hook cannot tell it from typed text.
    EXPECT_EQ(connection.userInput, (std::vector<std::string>{"hello", "5"}));
    EXPECT_TRUE(connection.Sent().empty());
}

TEST_F(H245Test, ABufferOfTwoMessagesReachesBothInOrderAndAnUndecodableOneIsTraced)
{
    RecordingConnection& connection = Connection();
    H323ControlPDU first;
    first.BuildRoundTripDelayRequest(1);
    H323ControlPDU second;
    second.BuildRoundTripDelayRequest(2);
    ctl::MemoryBuffer both = Encoded(first);
    const ctl::MemoryBuffer tail = Encoded(second);
    // Each message is completed on its own before they are joined, so the second one starts at an
    // octet boundary, and the decoder has to go on until the buffer is used up.
    both.Append(tail.data, tail.size);
    EXPECT_TRUE(connection.Receive(both));
    EXPECT_EQ(connection.Sent(), (std::vector<std::string>{"28 00 01", "28 00 02"}));

    const std::uint8_t garbage[] = {0x7F, 0xFF, 0xFF, 0xFF};
    // A buffer that cannot be decoded still returns true: the control channel stays open and the
    // call is not cleared.
    EXPECT_TRUE(connection.Receive(ctl::MemoryBuffer(garbage, sizeof garbage)));
    std::size_t traced = 0;
    // Compares only the start of each line, because more text follows it. Adding the result of the
    // comparison counts the matches: one for the whole buffer of four octets, not one for each
    // octet tried.
    for (const std::string& line : sink.Traces())
        traced += line.rfind("H245\tH323Connection::HandleControlData - invalid PDU decode:\r\n", 0) == 0;
    EXPECT_EQ(traced, 1u);
    EXPECT_TRUE(connection.cleared.empty());
}

TEST_F(H245Test, EndSessionClearsByThePhaseOfTheCall)
{
    struct Row {
        std::uint32_t state;
        AnswerCallResponse answer;
        std::uint32_t reason;
    };
    // The answer given to the call differs only in the second row. The state alone tells the first
    // and the last row apart.
    const Row rows[] = {{eAwaitingSignalConnect, NumAnswerCallResponses, eEndedByRefusal},
                        {eHasExecutedSignalConnect, eAnswerCallDeferred, eEndedByCallerAbort},
                        {eEstablishedConnection, NumAnswerCallResponses, eEndedByRemoteUser}};
    for (const Row& row : rows) {
        // A new connection for each row, since Forget does not empty the recorded reasons.
        RecordingConnection& connection = Connection();
        connection.SetState(row.state);
        connection.SetAnswer(row.answer);
        H323ControlPDU endSession;
        endSession.BuildEndSessionCommand(H323ControlPDU::EndSessionDisconnect);
        EXPECT_EQ(Hex(Encoded(endSession)), "4A 40");
        // False tells the caller to stop handling the control channel, unlike the undecodable
        // buffer above, which returns true.
        EXPECT_FALSE(connection.Receive(endSession));
        EXPECT_EQ(connection.cleared, std::vector<std::uint32_t>{row.reason});
    }
}

TEST_F(H245Test, AnAddressOtherThanIPv4IsAnUnsupportedTransport)
{
    RecordingConnection& connection = Connection();
    h225::TransportAddress address;
    address.SetTag(3, x691::DefaultTagClass);  // ip6Address
    EXPECT_FALSE(connection.StartControlChannel(address));
    EXPECT_EQ(sink.Count("H225\tH323Connection::StartControlChannel - connect of H245 failed: unsupported "
                         "transport\r\n"),
              1u);
    // The address is refused before any transport is set up, so nothing is left to close.
    EXPECT_EQ(connection.GetControlTransport(), nullptr);
}

// A channel without media: it opens at once and runs no loop.
class IdleChannel : public H323UnidirectionalChannel {
public:
    using H323UnidirectionalChannel::H323UnidirectionalChannel;
    // Fills in only the multiplex parameters, which are what a receiver looks at first. The tag is
    // set before the parameters are fetched, because it creates them.
    bool OnSendingPDU(h245::OpenLogicalChannel& open) override
    {
        open.forwardLogicalChannelParameters.multiplexParameters.SetTag(3, x691::DefaultTagClass);
        open.forwardLogicalChannelParameters.multiplexParameters.GetH2250LogicalChannelParameters()->sessionID.SetValue(
            1);
        return true;
    }
    bool Open() override { return true; }
    void Receive() override {}
    void Transmit() override {}
};

// G.723.1 whose channels are idle ones, so that a connection without
// transports can open them.
class IdleAudioCapability : public G7231Capability {
public:
    IdleAudioCapability() : G7231Capability(1, false) {}
    // Ignores the session and the peer's parameters, as an idle channel has no media to send or
    // receive.
    std::unique_ptr<H323Channel> CreateChannel(H323Connection& connection, H323Channel::Directions direction,
                                               unsigned, const h245::H2250LogicalChannelParameters*) override
    {
        return std::make_unique<IdleChannel>(connection, *this, direction);
    }
};

// Takes a message that is no longer needed, either a temporary or one that is moved in. Encoded
// itself accepts only a named one.
std::string SentHex(H323ControlPDU&& pdu)
{
    return Hex(Encoded(pdu));
}

// The peer's open of channel `number` for G.723.1 on the multiplex alternative.
H323ControlPDU PeerOpen(unsigned number, unsigned multiplex)
{
    H323ControlPDU pdu;
    h245::OpenLogicalChannel& open = pdu.BuildOpenLogicalChannel(number);
    // A temporary capability writes the data type, so the peer's open names G.723.1 in the same
    // form as this side would.
    G7231Capability(1, false).OnSendingPDU(open.forwardLogicalChannelParameters.dataType);
    open.forwardLogicalChannelParameters.multiplexParameters.SetTag(multiplex, x691::DefaultTagClass);
    auto& parameters = open.forwardLogicalChannelParameters.multiplexParameters;
    // Handles two alternatives only: 3 for H.225.0 and 1 for H.223. Any other value would be cast
    // to the wrong type below.
    if (multiplex == 3)
        parameters.GetH2250LogicalChannelParameters()->sessionID.SetValue(1);
    else  // H.223 with adaptation layer al1Framed
        static_cast<h245::H223LogicalChannelParameters*>(parameters.GetObject())
            ->adaptationLayerType.SetTag(1, x691::DefaultTagClass);
    return pdu;
}

TEST_F(H245Test, ChannelMessagesForUnknownNumbersAreReported)
{
    RecordingConnection& connection = Connection();
    struct Case {
        std::function<void(H323ControlPDU&)> build;
        const char* report;
    };
    const std::vector<Case> cases = {
        {[](H323ControlPDU& p) { p.BuildOpenLogicalChannelAck(7); }, "2 Ack unknown"},
        {[](H323ControlPDU& p) { p.BuildOpenLogicalChannelConfirm(7); }, "2 Confirm unknown"},
        {[](H323ControlPDU& p) { p.BuildOpenLogicalChannelReject(7, 0); }, "2 Reject unknown"},
        {[](H323ControlPDU& p) { p.BuildCloseLogicalChannel(7); }, "2 Close unknown"},
        {[](H323ControlPDU& p) { p.BuildCloseLogicalChannelAck(7); }, "2 Close Ack unknown"},
        {[](H323ControlPDU& p) { p.BuildRequestChannelClose(7, 1); }, "2 Request Close unknown"},
        {[](H323ControlPDU& p) { p.BuildRequestChannelCloseAck(7); }, "2 Request Close Ack unknown"},
        {[](H323ControlPDU& p) { p.BuildRequestChannelCloseReject(7); }, "2 Request Close Reject unknown"},
        {[](H323ControlPDU& p) { p.BuildRequestChannelCloseRelease(7); }, "2 Request Close Release unknown"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.report);
        // Each case has to start with an empty record, as otherwise the reports of the earlier
        // ones would be counted too.
        connection.Forget();
        H323ControlPDU pdu;
        item.build(pdu);
        EXPECT_TRUE(connection.Receive(pdu));
        EXPECT_EQ(connection.Errors(), std::vector<std::string>{item.report});
        // A message for an unknown number is not answered, not even a close. The next test shows
        // that a close is acknowledged once the number is known.
        EXPECT_TRUE(connection.Sent().empty());
    }
    // None of these messages may leave an entry in the table; only an open creates one.
    EXPECT_EQ(connection.GetLogicalChannels().GetSize(), 0u);
}

TEST_F(H245Test, PeerOpensAreRefusedWithTheirCauseAndClosesAlwaysAcknowledged)
{
    RecordingConnection& connection = Connection();
    // Not on H.225.0 parameters: cause 0 (unspecified).
    H323ControlPDU h223 = PeerOpen(5, 1);
    EXPECT_TRUE(connection.Receive(h223));
    H323ControlPDU reject;
    reject.BuildOpenLogicalChannelReject(5, 0);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(reject))});
    // The same number again, for a data type this side lacks: cause 4, on the
    // same negotiator.
    connection.Forget();
    // Multiplex 3 passes the check that stopped the first open. The refusal now comes from looking
    // for the data type in a capability table that is empty.
    H323ControlPDU unknown = PeerOpen(5, 3);
    EXPECT_TRUE(connection.Receive(unknown));
    H323ControlPDU reject4;
    reject4.BuildOpenLogicalChannelReject(5, 4);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(reject4))});
    // A refused open leaves its negotiator in the table in state Released, and the second open
    // finds it there. That is why the trace below shows Released both times.
    EXPECT_EQ(connection.GetLogicalChannels().GetSize(), 1u);
    EXPECT_EQ(sink.Count("H245\tH245NegLogicalChannel::HandleOpen - received open channel: R-5, state = Released\r\n"),
              2u);
    EXPECT_EQ(sink.Count("H323\tH323Connection::CreateLogicalChannel - unknown data type\r\n"), 1u);

    // A close of the released channel is acknowledged.
    connection.Forget();
    H323ControlPDU close;
    close.BuildCloseLogicalChannel(5);
    // The number is known here although its channel was not opened, so the close is acknowledged
    // and no error is reported.
    EXPECT_TRUE(connection.Receive(close));
    H323ControlPDU ack;
    ack.BuildCloseLogicalChannelAck(5);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(ack))});
    EXPECT_TRUE(connection.Errors().empty());
}

TEST_F(H245Test, AnEarlyOpenAbortsFastStartOnce)
{
    RecordingConnection& connection = Connection();
    IdleAudioCapability audio;
    connection.AddFastStartChannel(std::make_unique<IdleChannel>(connection, audio, H323Channel::IsTransmitter));
    // The first open switches fast start off, so the second finds nothing to abort and the trace
    // appears once. Both are on H.223 and would be refused anyway; the abort does not depend on
    // the open being accepted.
    for (int round = 0; round < 2; ++round) {
        H323ControlPDU open = PeerOpen(6, 1);
        EXPECT_TRUE(connection.Receive(open));
    }
    EXPECT_EQ(sink.Count("H245\tH323Connection::OnOpenLogicalChannel : received early start OLC, aborting fast "
                         "start\r\n"),
              1u);
    EXPECT_EQ(connection.GetFastStartState(), eFastStartDisabled);
}

TEST_F(H245Test, OurChannelsOpenCloseTimeOutAndResolveConflicts)
{
    RecordingConnection& connection = Connection();
    H245NegLogicalChannels& table = connection.GetLogicalChannels();
    IdleAudioCapability audio;
    // T marks a number of this side and R one of the peer's. The call uses up 101, so the channels
    // opened below are 102, 103, 104 and 105.
    EXPECT_EQ(table.AllocateChannelNumber().Describe(), "T-101");

    // Opened and closed: the close awaits its acknowledgement.
    ASSERT_TRUE(table.Open(audio, 1));
    ASSERT_EQ(connection.Sent().size(), 1u);
    // The second argument says whose number it is: false for this side's, true for the peer's. The
    // same value may stand for two different channels.
    H245NegLogicalChannel* first = table.FindNegotiator(H323ChannelNumber(102, false));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetState(), H245NegLogicalChannel::e_AwaitingEstablishment);
    connection.Forget();
    EXPECT_TRUE(table.Close(102, false));
    H323ControlPDU close;
    close.BuildCloseLogicalChannel(102);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(close))});
    H323ControlPDU closeAck;
    closeAck.BuildCloseLogicalChannelAck(102);
    EXPECT_TRUE(connection.Receive(closeAck));
    // The negotiator stays in the table after its channel is released, so the pointer taken
    // earlier can still be used here and below.
    EXPECT_EQ(first->GetState(), H245NegLogicalChannel::e_Released);
    // requestChannelCloseRelease sets Established whatever the state.
    H323ControlPDU release;
    release.BuildRequestChannelCloseRelease(102);
    EXPECT_TRUE(connection.Receive(release));
    EXPECT_EQ(first->GetState(), H245NegLogicalChannel::e_Established);

    // An open without acknowledgement is closed after the time-out.
    ASSERT_TRUE(table.Open(audio, 1));
    // Drops the message that opened channel 103, so the silence before the limit can be checked.
    connection.Forget();
    clock.Advance(29999);
    EXPECT_TRUE(connection.Sent().empty());
    clock.Advance(1);
    H323ControlPDU timedOut;
    timedOut.BuildCloseLogicalChannel(103);
    // Giving up on an open also sends a close, because the peer may have received the open even
    // though no acknowledgement came back.
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(timedOut))});
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"2 Timeout"});

    // A reject for a master/slave conflict runs the conflict handling while
    // the channel is still there, then releases it.
    ASSERT_TRUE(table.Open(audio, 1));
    H323ControlPDU conflict;
    // Cause 10 is the master/slave conflict; 104 is the channel opened just before.
    conflict.BuildOpenLogicalChannelReject(104, 10);
    EXPECT_TRUE(connection.Receive(conflict));
    EXPECT_EQ(connection.conflicts, std::vector<std::string>{"T-104"});
    EXPECT_EQ(table.FindChannel(104, false), nullptr);

    // The end of the call while an open awaits its ack: its timer never fires.
    ASSERT_TRUE(table.Open(audio, 1));
    connection.Forget();
    // Channel 105 is still waiting at this point. Cleaning up has to stop its timer as well as
    // remove the entry, and twice the time-out below shows that nothing fires.
    table.CleanUpAll();
    EXPECT_EQ(table.GetSize(), 0u);
    clock.Advance(60000);
    EXPECT_TRUE(connection.Sent().empty());
    EXPECT_TRUE(connection.Errors().empty());
}

// A channel without media whose Start fails a given number of times first; it
// may be bidirectional.
class ScriptedChannel : public H323Channel {
public:
    // The failure count is taken by reference. It belongs to the capability, so the test can set
    // it before a channel exists, and the capability has to live as long as the channel.
    ScriptedChannel(H323Connection& connection, H323Capability& capability, Directions direction, int& startFailures)
        : H323Channel(connection, capability), direction_(direction), startFailures_(startFailures)
    {
    }
    Directions GetDirection() const override { return direction_; }
    bool OnSendingPDU(h245::OpenLogicalChannel& open) override
    {
        open.forwardLogicalChannelParameters.multiplexParameters.SetTag(3, x691::DefaultTagClass);
        open.forwardLogicalChannelParameters.multiplexParameters.GetH2250LogicalChannelParameters()->sessionID.SetValue(
            1);
        return true;
    }
    bool Start() override
    {
        // With a count of 2 the first two calls return false and the third returns true. Success
        // starts nothing, as there is no media.
        if (startFailures_ == 0)
            return true;
        --startFailures_;
        return false;
    }
    bool Open() override { return true; }
    void Receive() override {}
    void Transmit() override {}

private:
    Directions direction_;
    int& startFailures_;
};

// G.723.1 in the endpoint's table whose channels are scripted ones.
class ScriptedAudioCapability : public G7231Capability {
public:
    ScriptedAudioCapability() : G7231Capability(1, false) {}
    std::unique_ptr<H323Channel> CreateChannel(H323Connection& connection, H323Channel::Directions direction,
                                               unsigned, const h245::H2250LogicalChannelParameters*) override
    {
        // When the flag is set the direction asked for is ignored, so one capability serves both
        // kinds of test.
        return std::make_unique<ScriptedChannel>(connection, *this,
                                                 bidirectional ? H323Channel::IsBidirectional : direction,
                                                 startFailures);
    }
    bool bidirectional = false;
    int startFailures = 0;
};

ScriptedAudioCapability& AddScriptedAudio(RecordingConnection& connection)
{
    // The reference that is returned lets a test set the flag and the count afterwards. It is
    // meant for the current endpoint only, which the next call of Connection replaces.
    auto* audio = new ScriptedAudioCapability;
    connection.GetEndPoint().capabilities.SetCapability(0, 0, audio);
    return *audio;
}

// A channel of the peer that does not start: as master towards NetMeeting it is
// refused for a master/slave conflict at once; otherwise the conflict handling
// runs and Start is tried once more.
TEST_F(H245Test, PeersChannelThatCannotStartIsAConflictOrRefusedAsMaster)
{
    struct Case {
        const char* what;
        bool master;
        const char* application;
        // How often Start fails: 1 lets a second attempt succeed, 2 uses up that attempt as well.
        int startFailures;
        std::vector<std::string> conflicts;
        int cause;  // -1: acknowledged
    };
    // In the first row the conflict hook is not run and the refusal comes at once with cause 10.
    // In the second and third rows the hook is run, Start succeeds the second time and the channel
    // is acknowledged. Being master and having a NetMeeting peer must both hold for the immediate
    // refusal.
    const Case cases[] = {
        {"master towards NetMeeting", true, "Microsoft NetMeeting 3", 1, {}, 10},
        {"slave towards NetMeeting", false, "Microsoft NetMeeting 3", 1, {"R-5"}, -1},
        {"master towards another peer", true, "Other phone", 1, {"R-5"}, -1},
        // The cause is the last one the connection set while accepting the
        // channel (5, from its simultaneity test).
        {"a second failure", true, "Other phone", 2, {"R-5"}, 5},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // The local number 200 is only drawn here. The role stays undecided, and so not master,
        // unless the determination below arrives.
        RecordingConnection& connection = Connection(200);
        ScriptedAudioCapability& audio = AddScriptedAudio(connection);
        audio.startFailures = item.startFailures;
        if (item.master) {
            H323ControlPDU determination;
            // The peer's type 60 is lower than this side's, so this side becomes master whatever
            // the numbers are.
            determination.BuildMasterSlaveDetermination(60, 100);
            ASSERT_TRUE(connection.Receive(determination));
            ASSERT_TRUE(connection.LocalIsMaster());
        }
        connection.SetApplication(item.application);
        // Drops the acknowledgement of the determination, so that the answer to the open is the
        // only message compared.
        connection.Forget();
        H323ControlPDU open = PeerOpen(5, 3);
        EXPECT_TRUE(connection.Receive(open));
        H323ControlPDU answer;
        if (item.cause < 0)
            answer.BuildOpenLogicalChannelAck(5);
        else
            answer.BuildOpenLogicalChannelReject(5, static_cast<unsigned>(item.cause));
        // Exactly one answer is expected, even where Start was tried twice: the first failure must
        // not already send a reject.
        EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(answer))});
        EXPECT_EQ(connection.conflicts, item.conflicts);
        H245NegLogicalChannel* negotiator = connection.GetLogicalChannels().FindNegotiator(H323ChannelNumber(5, true));
        ASSERT_NE(negotiator, nullptr);
        EXPECT_EQ(negotiator->GetState(),
                  item.cause < 0 ? H245NegLogicalChannel::e_Established : H245NegLogicalChannel::e_Released);
    }
}

// Bidirectional channels: the peer's waits for its confirmation (or times out),
// ours is confirmed once acknowledged.
TEST_F(H245Test, BidirectionalChannelsAreConfirmed)
{
    RecordingConnection& connection = Connection();
    ScriptedAudioCapability& audio = AddScriptedAudio(connection);
    audio.bidirectional = true;
    H245NegLogicalChannels& table = connection.GetLogicalChannels();

    H323ControlPDU open = PeerOpen(5, 3);
    EXPECT_TRUE(connection.Receive(open));
    H323ControlPDU ack;
    ack.BuildOpenLogicalChannelAck(5);
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(ack))});
    H245NegLogicalChannel* theirs = table.FindNegotiator(H323ChannelNumber(5, true));
    ASSERT_NE(theirs, nullptr);
    // Acknowledging is not enough for a bidirectional channel: it waits for the peer to confirm.
    // In the test above an acknowledged one-way channel is established straight away.
    EXPECT_EQ(theirs->GetState(), H245NegLogicalChannel::e_AwaitingConfirmation);
    H323ControlPDU confirm;
    confirm.BuildOpenLogicalChannelConfirm(5);
    EXPECT_TRUE(connection.Receive(confirm));
    EXPECT_EQ(theirs->GetState(), H245NegLogicalChannel::e_Established);
    // The confirmation stopped the timer.
    clock.Advance(60000);
    EXPECT_EQ(theirs->GetState(), H245NegLogicalChannel::e_Established);
    EXPECT_TRUE(connection.Errors().empty());

    // Another one never confirmed is released after the time-out, silently.
    connection.Forget();
    H323ControlPDU second = PeerOpen(6, 3);
    EXPECT_TRUE(connection.Receive(second));
    // Drops the acknowledgement of channel 6, so the check below sees only what the time-out does.
    connection.Forget();
    clock.Advance(30000);
    EXPECT_EQ(table.FindNegotiator(H323ChannelNumber(6, true))->GetState(), H245NegLogicalChannel::e_Released);
    // Here silent means that no message is sent; the error is still reported. Our own unanswered
    // open, by contrast, sends a close when it times out.
    EXPECT_TRUE(connection.Sent().empty());
    EXPECT_EQ(connection.Errors(), std::vector<std::string>{"2 Timeout"});

    // Ours: the acknowledgement is answered with a confirmation.
    ASSERT_TRUE(table.Open(audio, 1));
    connection.Forget();
    H323ControlPDU ours;
    ours.BuildOpenLogicalChannelAck(101);
    EXPECT_TRUE(connection.Receive(ours));
    H323ControlPDU ourConfirm;
    ourConfirm.BuildOpenLogicalChannelConfirm(101);
    // The roles are reversed here: this side opened the channel, so it sends the confirmation and
    // is established without waiting for anything more.
    EXPECT_EQ(connection.Sent(), std::vector<std::string>{SentHex(std::move(ourConfirm))});
    EXPECT_EQ(table.FindNegotiator(H323ChannelNumber(101, false))->GetState(), H245NegLogicalChannel::e_Established);
}

}  // namespace
}  // namespace h323
