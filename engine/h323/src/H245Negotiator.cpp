// The H.245 negotiators of a call: master/slave determination, capability
// exchange, request mode and round-trip delay.
#include "h323/H245Negotiator.h"

#include <mutex>

#include "h245/MasterSlaveDetermination.h"
#include "h245/MasterSlaveDeterminationAck.h"
#include "h245/MasterSlaveDeterminationReject.h"
#include "h245/MultiplexCapability.h"
#include "h245/RequestMode.h"
#include "h245/RequestModeAck.h"
#include "h245/RequestModeReject.h"
#include "h245/RoundTripDelayRequest.h"
#include "h245/RoundTripDelayResponse.h"
#include "h245/TerminalCapabilitySet.h"
#include "h245/TerminalCapabilitySetAck.h"
#include "h245/TerminalCapabilitySetReject.h"
#include "h323/H323Capabilities.h"
#include "h323/H323Connection.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323EndPoint.h"
#include "h323/StackRandom.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// The traces index these tables by state_ without a range check, so the order must follow the two
// States enumerations.
const char* const MasterSlaveStateNames[] = {"Idle", "Outgoing", "Incoming"};
const char* const CapabilityStateNames[] = {"Idle", "InProgress", "Sent"};

// Determination numbers are 24 bits wide: a remainder by this modulus lies between 0 and 16777215,
// and the modulus less one serves as the mask.
constexpr std::uint32_t NumberModulus = 0x1000000;
constexpr std::uint32_t HalfModulus = 0x800000;
// These are positions within H.245 choices and optional fields. Several are 0 because each counts
// within its own message type.
constexpr unsigned DecisionMaster = 0;
constexpr unsigned IdenticalNumbers = 0;
constexpr unsigned MultiplexPresent = 0;
constexpr unsigned WillTransmitMostPreferredMode = 0;
constexpr unsigned ModeUnavailable = 0;
constexpr unsigned CauseUnspecified = 0;

// The leading space separates the text from a sequence number printed directly before it.
const char* Awaiting(bool awaiting)
{
    return awaiting ? " awaitingResponse" : " idle";
}

}  // namespace

// The timer fires once for each start, so a handler that wants another wait must start it again.
H245Negotiator::H245Negotiator(H323EndPoint& endpoint, H323Connection& connection)
    : endpoint_(endpoint), connection_(connection)
{
    timer_.SetOneShot(true);
    timer_.SetOwner(this);
}

// The derived part is already gone when this runs. Classes with their own time-out handler
// therefore release the timer in their own destructors, while the handler and the members it uses
// still exist.
H245Negotiator::~H245Negotiator() = default;

void H245Negotiator::StartTimer(std::uint32_t milliseconds)
{
    timer_.SetInterval(milliseconds);
    timer_.Start();
}

// Master/slave determination.

H245NegMasterSlaveDetermination::H245NegMasterSlaveDetermination(H323EndPoint& endpoint, H323Connection& connection)
    : H245Negotiator(endpoint, connection), determinationNumber_(Random() % NumberModulus)
{
}

H245NegMasterSlaveDetermination::~H245NegMasterSlaveDetermination()
{
    timer_.Release();
}

// Sends a determination with a newly drawn number; the caller holds the lock. The new number
// matters on a retry, since repeating the old one could end in the same tie. The retry count is
// left to the caller.
bool H245NegMasterSlaveDetermination::Restart()
{
    PostTrace({"H245\tH245NegMasterSlaveDetermination::Restart - sending MasterSlaveDetermination\r\n"});
    determinationNumber_ = Random() % NumberModulus;
    StartTimer(endpoint_.masterSlaveTimeout);
    state_ = e_Outgoing;
    H323ControlPDU pdu;
    pdu.BuildMasterSlaveDetermination(endpoint_.endpointKind, determinationNumber_);
    return connection_.WriteControlPDU(pdu);
}

// Returns true without sending when a round is already running, or when a result exists and no
// renegotiation is asked for. During a renegotiation the earlier result stays in result_, but
// IsDetermined answers false until the round ends.
bool H245NegMasterSlaveDetermination::Start(bool renegotiate)
{
    std::lock_guard guard(lock_);
    if (state_ != e_Idle) {
        PostTrace({"H245\tH245NegMasterSlaveDetermination::Start - MasterSlaveDetermination already in progress\r\n"});
        return true;
    }
    if (!renegotiate && result_ != e_Indeterminate)
        return true;
    // The first attempt counts. With a limit of 3, the first tie raises the count to 2 and
    // restarts; the second raises it to 3 and gives up, so two determinations are sent in all.
    retryCount_ = 1;
    return Restart();
}

// Ends a running round silently: no error is reported and a result already reached is kept.
void H245NegMasterSlaveDetermination::Stop()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegMasterSlaveDetermination::Stop", "stopping MasterSlaveDetermination: state = %s",
          MasterSlaveStateNames[state_]);
    if (state_ == e_Idle)
        return;
    timer_.Stop();
    state_ = e_Idle;
}

// Decides the roles by terminal type, and between equal types by the random numbers. A decision is
// acknowledged and the round stays in the incoming state until the remote's acknowledgement
// arrives; without one, this side retries or rejects.
bool H245NegMasterSlaveDetermination::HandleIncoming(const h245::MasterSlaveDetermination& pdu)
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegMasterSlaveDetermination::HandleIncoming", "received MasterSlaveDetermination: state = %s",
          MasterSlaveStateNames[state_]);
    // This side has already answered and expects only an acknowledgement, so a second
    // determination ends the round with an error.
    if (state_ == e_Incoming) {
        timer_.Stop();
        state_ = e_Idle;
        return connection_.OnNegotiationError(MasterSlaveDetermination, "Duplicate MasterSlaveDetermination");
    }
    StartTimer(endpoint_.masterSlaveTimeout);

    Results decision = e_Indeterminate;
    const auto remoteType = static_cast<std::uint32_t>(pdu.terminalType.GetValue());
    // The larger terminal type becomes master: 60 here against 50 from the remote makes this side
    // master.
    if (remoteType < endpoint_.endpointKind)
        decision = e_DeterminedMaster;
    else if (remoteType > endpoint_.endpointKind)
        decision = e_DeterminedSlave;
    else {
        // Remote minus local, modulo 2 to the 24th, so that wrapping does not matter. With
        // 0xFFFFFE here and 0x000003 there the difference is 5, below half, and this side is
        // master; the remote computes 0xFFFFFB and becomes slave. A difference of 0 or exactly
        // half looks the same from both ends and decides nothing.
        const std::uint32_t difference =
            (static_cast<std::uint32_t>(pdu.statusDeterminationNumber.GetValue()) - determinationNumber_) &
            (NumberModulus - 1);
        if (difference != 0 && difference != HalfModulus)
            decision = difference < HalfModulus ? e_DeterminedMaster : e_DeterminedSlave;
    }

    if (decision != e_Indeterminate) {
        Trace("H245", "H245NegMasterSlaveDetermination::HandleIncoming", "local is %s",
              decision == e_DeterminedMaster ? "master" : "slave");
        // The timer started above now covers the wait for the remote's acknowledgement.
        state_ = e_Incoming;
        result_ = decision;
        H323ControlPDU reply;
        reply.BuildMasterSlaveDeterminationAck(decision == e_DeterminedMaster);
        return connection_.WriteControlPDU(reply);
    }
    // A tie while this side's own determination is pending: it tries again with a new number until
    // the limit is reached.
    if (state_ == e_Outgoing) {
        if (++retryCount_ < endpoint_.masterSlaveRetryLimit)
            return Restart();
        timer_.Stop();
        state_ = e_Idle;
        return connection_.OnNegotiationError(MasterSlaveDetermination, "Retries exceeded");
    }
    // With no determination of its own to repeat, this side names the identical numbers as the
    // cause, which lets the remote draw again.
    H323ControlPDU reject;
    reject.BuildMasterSlaveDeterminationReject(IdenticalNumbers);
    return connection_.WriteControlPDU(reject);
}

// The decision names the role of the receiver, so master means that this side is master. In the
// outgoing state the role is adopted and acknowledged in return; in the incoming state it is
// checked against the role already decided.
bool H245NegMasterSlaveDetermination::HandleAck(const h245::MasterSlaveDeterminationAck& pdu)
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegMasterSlaveDetermination::HandleAck", "received MasterSlaveDeterminationAck: state = %s",
          MasterSlaveStateNames[state_]);
    // A late or repeated acknowledgement outside a round is ignored.
    if (state_ == e_Idle)
        return true;
    StartTimer(endpoint_.masterSlaveTimeout);
    const Results expected = pdu.decision.GetIndex() == DecisionMaster ? e_DeterminedMaster : e_DeterminedSlave;
    if (state_ == e_Outgoing) {
        result_ = expected;
        Trace("H245", "H245NegMasterSlaveDetermination::HandleAck", "remote is %s",
              result_ == e_DeterminedSlave ? "master" : "slave");
        H323ControlPDU reply;
        reply.BuildMasterSlaveDeterminationAck(result_ == e_DeterminedMaster);
        if (!connection_.WriteControlPDU(reply))
            return false;
    }
    timer_.Stop();
    state_ = e_Idle;
    // This can differ only in the incoming state, because the outgoing branch has just stored the
    // expected role.
    if (result_ != expected)
        return connection_.OnNegotiationError(MasterSlaveDetermination, "Master/Slave mismatch");
    return true;
}

// Only a reject for identical numbers, received while this side's determination is pending, leads
// to another try. It shares its counter with the ties in HandleIncoming. Other rejects end the
// round at once and leave the counter alone.
bool H245NegMasterSlaveDetermination::HandleReject(const h245::MasterSlaveDeterminationReject& pdu)
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegMasterSlaveDetermination::HandleReject",
          "received MasterSlaveDeterminationReject: state = %s", MasterSlaveStateNames[state_]);
    if (state_ == e_Idle)
        return true;
    if (state_ == e_Outgoing && pdu.cause.GetIndex() == IdenticalNumbers &&
        ++retryCount_ < endpoint_.masterSlaveRetryLimit)
        return Restart();
    timer_.Stop();
    state_ = e_Idle;
    return connection_.OnNegotiationError(MasterSlaveDetermination, "Retries exceeded");
}

// The remote has abandoned the round, so it ends here too. With no round running the message is
// ignored.
bool H245NegMasterSlaveDetermination::HandleRelease()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegMasterSlaveDetermination::HandleRelease",
          "received MasterSlaveDeterminationRelease: state = %s", MasterSlaveStateNames[state_]);
    if (state_ == e_Idle)
        return true;
    timer_.Stop();
    state_ = e_Idle;
    return connection_.OnNegotiationError(MasterSlaveDetermination, "Aborted");
}

// The remote is told only when this side's determination went unanswered; in the incoming state
// the round just ends. The state is idle before the error is reported, so a later Start can begin
// a new round.
void H245NegMasterSlaveDetermination::HandleTimeout()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegMasterSlaveDetermination::HandleTimeout", "timeout on MasterSlaveDetermination: state = %s",
          MasterSlaveStateNames[state_]);
    if (state_ == e_Outgoing) {
        H323ControlPDU release;
        release.BuildIndication(H323ControlPDU::e_masterSlaveDeterminationRelease);
        connection_.WriteControlPDU(release);
    }
    state_ = e_Idle;
    connection_.OnNegotiationError(MasterSlaveDetermination, "Timeout");
}

// Both conditions are needed: HandleIncoming stores a result before the remote has acknowledged
// it, and a renegotiation leaves the old one in place.
bool H245NegMasterSlaveDetermination::IsDetermined()
{
    std::lock_guard guard(lock_);
    return state_ == e_Idle && result_ != e_Indeterminate;
}

// Answers from the latest result even while a round is running. False means slave or not yet
// determined, which IsDetermined tells apart.
bool H245NegMasterSlaveDetermination::IsMaster()
{
    std::lock_guard guard(lock_);
    return result_ == e_DeterminedMaster;
}

H245NegMasterSlaveDetermination::States H245NegMasterSlaveDetermination::GetState()
{
    std::lock_guard guard(lock_);
    return state_;
}

H245NegMasterSlaveDetermination::Results H245NegMasterSlaveDetermination::GetResult()
{
    std::lock_guard guard(lock_);
    return result_;
}

std::uint32_t H245NegMasterSlaveDetermination::GetDeterminationNumber()
{
    std::lock_guard guard(lock_);
    return determinationNumber_;
}

// Capability exchange.

H245NegTerminalCapabilitySet::~H245NegTerminalCapabilitySet()
{
    timer_.Release();
}

// Sends the local capabilities unless a set is still unanswered or, without renegotiate, one has
// already been acknowledged. In those cases true means only that there was nothing to do.
bool H245NegTerminalCapabilitySet::Start(bool renegotiate, bool empty)
{
    std::lock_guard guard(lock_);
    if (state_ == e_InProgress) {
        Trace("H245", "H245NegTerminalCapabilitySet::Start", "TerminalCapabilitySet already in progress: outSeq = %d",
              static_cast<int>(outSequenceNumber_));
        return true;
    }
    if (state_ == e_Sent && !renegotiate) {
        PostTrace({"H245\tH245NegTerminalCapabilitySet::Start - TerminalCapabilitySet already sent\r\n"});
        return true;
    }
    // Runs from 0 to 255, and 255 is followed by 0. The remote's answer must carry this number to
    // be accepted.
    outSequenceNumber_ = (outSequenceNumber_ + 1) % 256;
    StartTimer(endpoint_.capabilityExchangeTimeout);
    state_ = e_InProgress;
    Trace("H245", "H245NegTerminalCapabilitySet::Start", "sending TerminalCapabilitySet: outSeq = %d",
          static_cast<int>(outSequenceNumber_));
    H323ControlPDU pdu;
    h245::TerminalCapabilitySet& set = pdu.BuildTerminalCapabilitySet(
        connection_.GetLocalCapabilities(), static_cast<unsigned>(connection_.GetMaxAudioDelayJitter()),
        outSequenceNumber_, empty);
    // Gives the connection a last chance to adjust the finished set before it is sent.
    connection_.OnSendingCapabilitySet(set);
    return connection_.WriteControlPDU(pdu);
}

// Besides ending the exchange, this forgets that the remote's capabilities arrived, so
// HasReceivedCapabilities answers false until a set with a new number comes in.
void H245NegTerminalCapabilitySet::Stop()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegTerminalCapabilitySet::Stop", "stopping TerminalCapabilitySet: state = %s",
          CapabilityStateNames[state_]);
    if (state_ == e_Idle)
        return;
    timer_.Stop();
    state_ = e_Idle;
    receivedCapabilities_ = false;
}

// The two directions are independent: a set from the remote changes neither state_ nor the timer,
// which belong to the local set. The number is recorded under the lock and the set is judged after
// it is left.
bool H245NegTerminalCapabilitySet::HandleIncoming(const h245::TerminalCapabilitySet& pdu)
{
    const auto sequence = static_cast<std::int32_t>(pdu.sequenceNumber.GetValue());
    {
        std::lock_guard guard(lock_);
        Trace("H245", "H245NegTerminalCapabilitySet::HandleIncoming",
              "received TerminalCapabilitySet: state = %s, pduSeq = %d, inSeq = %d", CapabilityStateNames[state_],
              static_cast<int>(sequence), static_cast<int>(inSequenceNumber_));
        // A set with the number of the previous one is taken as a repeat and gets no second
        // answer.
        if (sequence == inSequenceNumber_) {
            PostTrace({"H245\tH245NegTerminalCapabilitySet::HandleIncoming - ignoring TerminalCapabilitySet, already "
                       "received sequence number\r\n"});
            return true;
        }
        inSequenceNumber_ = sequence;
        receivedCapabilities_ = true;
    }
    // The connection's judgement may renegotiate on this negotiator, so it runs
    // without the lock.
    H323Capabilities remote(connection_.GetLocalCapabilities(), pdu);
    // Prepared before the judgement because the connection receives it as well; it is sent only if
    // the set is refused.
    H323ControlPDU reject;
    reject.BuildTerminalCapabilitySetReject(static_cast<unsigned>(sequence), CauseUnspecified);
    // A null pointer tells the connection that the remote sent no multiplex part.
    const h245::MultiplexCapability* multiplex =
        pdu.HasOptionalField(MultiplexPresent) ? &pdu.multiplexCapability : nullptr;
    if (connection_.OnReceivedCapabilitySet(remote, multiplex, reject)) {
        H323ControlPDU ack;
        ack.BuildTerminalCapabilitySetAck(static_cast<unsigned>(sequence));
        return connection_.WriteControlPDU(ack);
    }
    // A refused set ends the call. The result is still true, because the message itself was
    // handled.
    connection_.WriteControlPDU(reject);
    connection_.ClearCall(eEndedByCapabilityExchange);
    return true;
}

// Only the answer to the current set counts: with 7 outstanding, a late acknowledgement of 6
// leaves the state and the timer alone.
bool H245NegTerminalCapabilitySet::HandleAck(const h245::TerminalCapabilitySetAck& pdu)
{
    std::lock_guard guard(lock_);
    const auto sequence = static_cast<std::uint32_t>(pdu.sequenceNumber.GetValue());
    Trace("H245", "H245NegTerminalCapabilitySet::HandleAck",
          "received TerminalCapabilitySetAck: state = %s, pduSeq = %u, outSeq = %d", CapabilityStateNames[state_],
          sequence, static_cast<int>(outSequenceNumber_));
    if (state_ == e_InProgress && sequence == outSequenceNumber_) {
        timer_.Stop();
        state_ = e_Sent;
        PostTrace({"H245\tH245NegTerminalCapabilitySet::HandleAck - TerminalCapabilitySet sent\r\n"});
    }
    return true;
}

// A matching reject returns the state to idle and not to sent, so the next Start sends a set even
// without renegotiate. Rejects of older sets are ignored.
bool H245NegTerminalCapabilitySet::HandleReject(const h245::TerminalCapabilitySetReject& pdu)
{
    std::lock_guard guard(lock_);
    const auto sequence = static_cast<std::uint32_t>(pdu.sequenceNumber.GetValue());
    Trace("H245", "H245NegTerminalCapabilitySet::HandleReject",
          "received TerminalCapabilitySetReject: state = %s, pduSeq = %d, outSeq = %d", CapabilityStateNames[state_],
          static_cast<int>(sequence), static_cast<int>(outSequenceNumber_));
    if (state_ != e_InProgress || sequence != outSequenceNumber_)
        return true;
    state_ = e_Idle;
    timer_.Stop();
    return connection_.OnNegotiationError(CapabilityExchange, "Rejected");
}

// The release concerns the remote's set, so only the received flag is cleared; the state and the
// timer of the local set stay as they are.
bool H245NegTerminalCapabilitySet::HandleRelease()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegTerminalCapabilitySet::HandleRelease", "received TerminalCapabilityRelease: state = %s",
          CapabilityStateNames[state_]);
    receivedCapabilities_ = false;
    return connection_.OnNegotiationError(CapabilityExchange, "Aborted");
}

// Tells the remote that this side stopped waiting, and returns to idle before reporting the error
// so that Start can send again.
void H245NegTerminalCapabilitySet::HandleTimeout()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegTerminalCapabilitySet::HandleTimeout", "timeout on TerminalCapabilitySet: state = %s",
          CapabilityStateNames[state_]);
    H323ControlPDU release;
    release.BuildIndication(H323ControlPDU::e_terminalCapabilitySetRelease);
    connection_.WriteControlPDU(release);
    state_ = e_Idle;
    connection_.OnNegotiationError(CapabilityExchange, "Timeout");
}

H245NegTerminalCapabilitySet::States H245NegTerminalCapabilitySet::GetState()
{
    std::lock_guard guard(lock_);
    return state_;
}

bool H245NegTerminalCapabilitySet::HasReceivedCapabilities()
{
    std::lock_guard guard(lock_);
    return receivedCapabilities_;
}

std::uint32_t H245NegTerminalCapabilitySet::GetOutSequenceNumber()
{
    std::lock_guard guard(lock_);
    return outSequenceNumber_;
}

// Request mode.

bool H245NegRequestMode::HandleRequest(const h245::RequestMode& pdu)
{
    inSequenceNumber_ = static_cast<std::int32_t>(pdu.sequenceNumber.GetValue());
    Trace("H245", "H245NegRequestMode::HandleRequest", "received request mode: inSeq = %d %s",
          static_cast<int>(inSequenceNumber_), Awaiting(awaitingResponse_));
    // Both answers are built in advance and handed to the connection, whose result picks the one
    // to send. Unless changed there, they carry the most preferred mode or mode unavailable.
    H323ControlPDU ack;
    ack.BuildRequestModeAck(static_cast<unsigned>(inSequenceNumber_), WillTransmitMostPreferredMode);
    H323ControlPDU reject;
    reject.BuildRequestModeReject(static_cast<unsigned>(inSequenceNumber_), ModeUnavailable);
    if (connection_.AcceptModeRequest(pdu, ack, reject))
        return connection_.WriteControlPDU(ack);
    return connection_.WriteControlPDU(reject);
}

bool H245NegRequestMode::HandleAck(const h245::RequestModeAck&)
{
    Trace("H245", "H245NegRequestMode::HandleAck", "received ack on request mode: outSeq = %d %s",
          static_cast<int>(outSequenceNumber_), Awaiting(awaitingResponse_));
    return true;
}

bool H245NegRequestMode::HandleReject(const h245::RequestModeReject&)
{
    Trace("H245", "H245NegRequestMode::HandleReject", "received reject on request mode: outSeq = %d %s",
          static_cast<int>(outSequenceNumber_), Awaiting(awaitingResponse_));
    return true;
}

bool H245NegRequestMode::HandleRelease()
{
    Trace("H245", "H245NegRequestMode::HandleRelease", "received release on request mode: inSeq = %d %s",
          static_cast<int>(inSequenceNumber_), Awaiting(awaitingResponse_));
    return true;
}

// Round-trip delay.

H245NegRoundTripDelay::~H245NegRoundTripDelay()
{
    timer_.Release();
}

// Starts a new measurement even if one is outstanding. The new number keeps a late response to the
// old request from matching in HandleResponse.
bool H245NegRoundTripDelay::StartRequest()
{
    std::lock_guard guard(lock_);
    StartTimer(endpoint_.roundTripDelayTimeout);
    awaitingResponse_ = true;
    sequenceNumber_ = (sequenceNumber_ + 1) % 256;
    Trace("H245", "H245NegRoundTripDelay::StartRequest", "started round trip delay: seq = %d%s",
          static_cast<int>(sequenceNumber_), Awaiting(awaitingResponse_));
    H323ControlPDU pdu;
    pdu.BuildRoundTripDelayRequest(sequenceNumber_);
    return connection_.WriteControlPDU(pdu);
}

// Echoes the remote's number and not the local one; a request pending from this side is
// unaffected.
bool H245NegRoundTripDelay::HandleRequest(const h245::RoundTripDelayRequest& pdu)
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegRoundTripDelay::HandleRequest", "received request round trip delay: seq = %d%s",
          static_cast<int>(sequenceNumber_), Awaiting(awaitingResponse_));
    H323ControlPDU response;
    response.BuildRoundTripDelayResponse(static_cast<unsigned>(pdu.sequenceNumber.GetValue()));
    return connection_.WriteControlPDU(response);
}

bool H245NegRoundTripDelay::HandleResponse(const h245::RoundTripDelayResponse& pdu)
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegRoundTripDelay::HandleResponse", "received response round trip delay: seq = %d%s",
          static_cast<int>(sequenceNumber_), Awaiting(awaitingResponse_));
    // Only the response to the latest request counts, and only once, because the flag is cleared
    // with it.
    if (awaitingResponse_ && static_cast<std::uint32_t>(pdu.sequenceNumber.GetValue()) == sequenceNumber_) {
        timer_.Stop();
        awaitingResponse_ = false;
        // A response refills the count of tolerated losses: three time-outs in a row take it from
        // 3 to 0, while one response in between puts it back to 3.
        retryCount_ = 3;
    }
    return true;
}

void H245NegRoundTripDelay::HandleTimeout()
{
    std::lock_guard guard(lock_);
    Trace("H245", "H245NegRoundTripDelay::HandleTimeout", "timeout on round trip delay: seq = %d%s",
          static_cast<int>(sequenceNumber_), Awaiting(awaitingResponse_));
    // Each unanswered request costs one, and the count stops at 0 instead of wrapping.
    if (awaitingResponse_ && retryCount_ > 0)
        --retryCount_;
    awaitingResponse_ = false;
    // Reported last, when the count and the flag already show the lost request.
    connection_.OnNegotiationError(RoundTripDelay, "Timeout");
}

std::uint32_t H245NegRoundTripDelay::GetRetryCount()
{
    std::lock_guard guard(lock_);
    return retryCount_;
}

bool H245NegRoundTripDelay::IsAwaitingResponse()
{
    std::lock_guard guard(lock_);
    return awaitingResponse_;
}

std::uint32_t H245NegRoundTripDelay::GetSequenceNumber()
{
    std::lock_guard guard(lock_);
    return sequenceNumber_;
}

}  // namespace h323
