#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"
#include "h323/Timer.h"

namespace h245 {
class MasterSlaveDetermination;
class MasterSlaveDeterminationAck;
class MasterSlaveDeterminationReject;
class RequestMode;
class RequestModeAck;
class RequestModeReject;
class RoundTripDelayRequest;
class RoundTripDelayResponse;
class TerminalCapabilitySet;
class TerminalCapabilitySetAck;
class TerminalCapabilitySetReject;
}

namespace h323 {

class H323Connection;
class H323EndPoint;

// Which negotiation an OnNegotiationError report comes from.
enum NegotiationErrorSource : std::uint32_t {
    MasterSlaveDetermination,
    CapabilityExchange,
    LogicalChannel,
    ModeRequest,
    RoundTripDelay
};

// One H.245 signalling entity of a call: the endpoint it takes its time-outs
// from, the connection it sends through and reports to, a lock for its state and
// a response timer whose expiry calls HandleTimeout on the timer thread. The
// timer thread's list lock is taken before a negotiator's lock, never after.
// A negotiator whose timer runs releases it first in its destructor, without
// its lock, so that no time-out reaches it while it is taken apart.
class H245Negotiator : public TimerOwner {
public:
    H245Negotiator(H323EndPoint& endpoint, H323Connection& connection);
    virtual ~H245Negotiator();
    H245Negotiator(const H245Negotiator&) = delete;
    H245Negotiator& operator=(const H245Negotiator&) = delete;

    void HandleTimeout() override {}
    // Stops the response timer for good, waiting for its running time-out.
    void ReleaseTimer() { timer_.Release(); }

protected:
    // Starts the response timer for the time-out, from its full length.
    void StartTimer(std::uint32_t milliseconds);

    H323EndPoint& endpoint_;
    H323Connection& connection_;
    ctl::CriticalSection lock_;
    Timer timer_;
};

// Master/slave determination: decides which side of the call is master.
class H245NegMasterSlaveDetermination : public H245Negotiator {
public:
    enum States : std::uint32_t { e_Idle, e_Outgoing, e_Incoming };
    enum Results : std::uint32_t { e_Indeterminate, e_DeterminedMaster, e_DeterminedSlave };

    // Draws the first determination number at once, so that a determination of
    // the peer arriving before this side sent its own is decided on a real number.
    H245NegMasterSlaveDetermination(H323EndPoint& endpoint, H323Connection& connection);
    ~H245NegMasterSlaveDetermination() override;

    bool Start(bool renegotiate);
    void Stop();
    bool HandleIncoming(const h245::MasterSlaveDetermination& pdu);
    bool HandleAck(const h245::MasterSlaveDeterminationAck& pdu);
    bool HandleReject(const h245::MasterSlaveDeterminationReject& pdu);
    bool HandleRelease();
    void HandleTimeout() override;

    // Finished with a result.
    bool IsDetermined();
    bool IsMaster();
    States GetState();
    Results GetResult();
    std::uint32_t GetDeterminationNumber();

private:
    // Under the caller's lock: sends a new determination with a new number.
    bool Restart();

    States state_ = e_Idle;
    Results result_ = e_Indeterminate;
    std::uint32_t retryCount_ = 1;
    std::uint32_t determinationNumber_;
};

// Capability exchange in both directions: sends this side's set and waits for
// its acknowledgement; judges the peer's sets through the connection.
class H245NegTerminalCapabilitySet : public H245Negotiator {
public:
    enum States : std::uint32_t { e_Idle, e_InProgress, e_Sent };

    using H245Negotiator::H245Negotiator;
    ~H245NegTerminalCapabilitySet() override;

    bool Start(bool renegotiate, bool empty);
    void Stop();
    bool HandleIncoming(const h245::TerminalCapabilitySet& pdu);
    bool HandleAck(const h245::TerminalCapabilitySetAck& pdu);
    bool HandleReject(const h245::TerminalCapabilitySetReject& pdu);
    bool HandleRelease();
    void HandleTimeout() override;

    States GetState();
    bool HasSentCapabilities() { return GetState() == e_Sent; }
    bool HasReceivedCapabilities();
    std::uint32_t GetOutSequenceNumber();

private:
    States state_ = e_Idle;
    bool receivedCapabilities_ = false;
    std::int32_t inSequenceNumber_ = -1;
    std::uint32_t outSequenceNumber_ = 0;
};

// Answers the peer's mode requests; this side never asks for a mode.
class H245NegRequestMode : public H245Negotiator {
public:
    using H245Negotiator::H245Negotiator;

    bool HandleRequest(const h245::RequestMode& pdu);
    bool HandleAck(const h245::RequestModeAck& pdu);
    bool HandleReject(const h245::RequestModeReject& pdu);
    bool HandleRelease();

private:
    bool awaitingResponse_ = false;
    std::int32_t inSequenceNumber_ = -1;
    std::uint32_t outSequenceNumber_ = 0;
};

// Round-trip delay: asks the peer whether it is alive and answers its requests.
// retryCount is how many unanswered requests are still allowed.
class H245NegRoundTripDelay : public H245Negotiator {
public:
    using H245Negotiator::H245Negotiator;
    ~H245NegRoundTripDelay() override;

    bool StartRequest();
    bool HandleRequest(const h245::RoundTripDelayRequest& pdu);
    bool HandleResponse(const h245::RoundTripDelayResponse& pdu);
    void HandleTimeout() override;

    std::uint32_t GetRetryCount();
    bool IsAwaitingResponse();
    std::uint32_t GetSequenceNumber();

private:
    bool awaitingResponse_ = false;
    std::uint32_t sequenceNumber_ = 0;
    std::uint32_t retryCount_ = 1;
};

}  // namespace h323
