/*
 * Holds one call together: the H.245 negotiators, the signalling and control channels, the call
 * state and the bandwidth that channels draw on. ClearCall passes the call token to the endpoint;
 * CleanUpOnCallEnd shuts the call down, and OnCleared reports it finished. State changes run under
 * Lock, which refuses once shutdown has begun. Timers and threads must be finished before the
 * object goes, which is why WaitForThreads stops the negotiators' timers and then waits for the
 * thread count to reach zero.
 */
#include "h323/H323Connection.h"

#include <cstdio>
#include <initializer_list>

#include "ctl/SynchronizationObject.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323T120Protocol.h"
#include "h323/H323Transport.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// How long a cleared call waits for the peer to close the signalling
// connection after its Release Complete.
constexpr std::uint32_t ReleaseLingerMs = 3000;

// Indexed by CallEndReason, so the order must match it. A name left out would shift those after it
// and leave a null pointer at the end.
const char* const CallEndReasonNames[NumCallEndReasons] = {
    "eEndedByLocalUser",      "eEndedByNoAccept",         "eEndedByAnswerDenied",     "eEndedByRemoteUser",
    "eEndedByRefusal",        "eEndedByNoAnswer",         "eEndedByCallerAbort",      "eEndedByTransportFail",
    "eEndedByConnectFail",    "eEndedByGatekeeper",       "eEndedByNoUser",           "eEndedByNoBandwidth",
    "eEndedByCapabilityExchange", "eEndedByCallForwarded", "eEndedBySecurityDenial",  "eEndedByLocalBusy",
    "eEndedByLocalCongestion", "eEndedByRemoteBusy",      "eEndedByRemoteCongestion", "eEndedByUnreachable",
    "eEndedByNoEndPoint",     "eEndedByHostOffline",
};

const char* const ConnectionStateNames[NumConnectionStates] = {
    "eNoConnectionActive",       "eAwaitingGatekeeperAdmission", "eAwaitingTransportConnect",
    "eAwaitingSignalConnect",    "eHasExecutedSignalConnect",    "eEstablishedConnection",
    "eShuttingDownConnection",
};

const char* const FastStartStateNames[NumFastStartStates] = {
    "eFastStartDisabled", "eFastStartInitiate", "eFastStartResponse", "eFastStartAcknowledged"};

const char* const AnswerCallResponseNames[NumAnswerCallResponses] = {
    "eAnswerCallNow",         "eAnswerCallDenied",         "eAnswerCallPending",
    "eAnswerCallDeferred",    "eAnswerCallAlertWithMedia", "eAnswerCallDeferredWithMedia"};

}  // namespace

ctl::String CallEndReasonText(std::uint32_t reason)
{
    if (reason < NumCallEndReasons)
        return CallEndReasonNames[reason];
    char text[32];
    // The longest text, "unknown <-2147483648>", has 21 characters and fits the buffer.
    // NumCallEndReasons, which marks a call without a reason yet, is also printed this way.
    std::snprintf(text, sizeof text, "unknown <%d>", static_cast<int>(reason));
    return text;
}

const char* ConnectionStateText(std::uint32_t state)
{
    // Out of range gives an empty string instead of a null pointer, so the result can go straight
    // into a %s.
    return state < NumConnectionStates ? ConnectionStateNames[state] : "";
}

const char* FastStartStateText(std::uint32_t state)
{
    return state < NumFastStartStates ? FastStartStateNames[state] : "";
}

const char* AnswerCallResponseText(std::uint32_t response)
{
    return response < NumAnswerCallResponses ? AnswerCallResponseNames[response] : "";
}

CallEndReason CallEndReasonOfCause(unsigned cause)
{
    // Causes 18 and 19 both count as no answer. A value without a case, such as 21, becomes
    // eEndedByRefusal.
    switch (cause) {
    case 3: return eEndedByNoUser;
    case 17: return eEndedByRemoteBusy;
    case 18:
    case 19: return eEndedByNoAnswer;
    case 23: return eEndedByCallForwarded;
    case 42: return eEndedByRemoteCongestion;
    default: return eEndedByRefusal;
    }
}

// The endpoint supplies the starting values: its first alias as the party name, or an empty name
// if it has none, the bandwidth budget and the jitter limit. Both disable flags are turned round,
// so passing false for them starts the call with tunnelling on and fast start in
// eFastStartInitiate.
H323Connection::H323Connection(H323EndPoint& endpoint, std::uint32_t callReference, bool disableFastStart,
                               bool disableTunnelling)
    : endpoint_(endpoint),
      localPartyName_(endpoint.aliasNames.Size() == 0 ? ctl::String() : endpoint.aliasNames[0]),
      localCapabilities_(&endpoint.capabilities),
      callReference_(callReference),
      h245Tunneling_(!disableTunnelling),
      fastStartState_(disableFastStart ? eFastStartDisabled : eFastStartInitiate),
      availableBandwidth_(endpoint.initialBandwidth),
      maxAudioDelayJitter_(endpoint.maximumAudioJitter)
{
    masterSlave_ = std::make_unique<H245NegMasterSlaveDetermination>(endpoint, *this);
    capabilityExchange_ = std::make_unique<H245NegTerminalCapabilitySet>(endpoint, *this);
    requestMode_ = std::make_unique<H245NegRequestMode>(endpoint, *this);
    roundTripDelay_ = std::make_unique<H245NegRoundTripDelay>(endpoint, *this);
    logicalChannels_ = std::make_unique<H245NegLogicalChannels>(endpoint, *this);
    roundTripTimer_.SetOneShot(true);
}

H323Connection::~H323Connection()
{
    // The negotiators go first: destroying a timer waits for its time-out handler,
    // which may still write through the channels.
    masterSlave_.reset();
    capabilityExchange_.reset();
    requestMode_.reset();
    roundTripDelay_.reset();
    logicalChannels_.reset();
    t120Protocol_.reset();
    fastStartChannels_.clear();
    // The order matters: Close makes the channel's user stop, signallingDone_ tells that it has,
    // and only then may the transport be deleted. The control channel below follows the same steps
    // with its own event.
    if (signalChannel_) {
        signalChannel_->Close();
        signallingDone_.Wait();
        signalChannel_.reset();
    }
    if (controlChannel_) {
        controlChannel_->Close();
        controlDone_.Wait();
        controlChannel_.reset();
    }
    Trace("H323", "H323Connection::~H323Connection", "connection %s deleted", callToken_.c_str());
}

bool H323Connection::Lock()
{
    // The first test spares a caller the wait for a connection that is already closing. The second
    // is needed because CleanUpOnCallEnd may have changed the state while this call waited. Only a
    // result of true leaves the lock held, and it must then be matched by Unlock.
    if (connectionState_.load() == eShuttingDownConnection)
        return false;
    lock_.Enter();
    if (connectionState_.load() == eShuttingDownConnection) {
        lock_.Leave();
        return false;
    }
    return true;
}

void H323Connection::Unlock()
{
    lock_.Leave();
}

void H323Connection::SetCallEndReason(std::uint32_t reason)
{
    // NumCallEndReasons stands for "none yet", and the exchange succeeds only from that value. The
    // first reason therefore stays: a transport failure that follows eEndedByLocalUser does not
    // replace it.
    std::uint32_t none = NumCallEndReasons;
    if (!callEndReason_.compare_exchange_strong(none, reason))
        return;
    Trace("H323", "H323Connection::SetCallEndReason", "call end reason for %s set to %s", callToken_.c_str(),
          CallEndReasonText(reason).c_str());
}

bool H323Connection::UseBandwidth(std::uint32_t amount, bool release)
{
    std::lock_guard guard(bandwidthLock_);
    // Amounts are in tenths of a kb/s, so 640 is printed as 64.0. A plus sign marks bandwidth
    // given back, a minus sign bandwidth taken.
    Trace("H323", "H323Connection::UseBandwidth", "bandwidth requested: %s%d.%d kb/s, available: %d.%d kb/s",
          release ? "+" : "-", static_cast<int>(amount / 10), static_cast<int>(amount % 10),
          static_cast<int>(availableBandwidth_ / 10), static_cast<int>(availableBandwidth_ % 10));
    if (release) {
        availableBandwidth_ += amount;
        return true;
    }
    // Testing first keeps the subtraction from going below zero. A request for exactly what is
    // left is granted and leaves 0; a refused one changes nothing.
    if (amount > availableBandwidth_) {
        Trace("H323", "H323Connection::UseBandwidth", "available bandwidth exceeded");
        return false;
    }
    availableBandwidth_ -= amount;
    return true;
}

std::uint32_t H323Connection::GetAvailableBandwidth() const
{
    std::lock_guard guard(bandwidthLock_);
    return availableBandwidth_;
}

void H323Connection::EnterThread()
{
    // Each call needs one matching LeaveThread, or WaitForThreads never returns.
    std::lock_guard guard(threadsLock_);
    ++threads_;
}

void H323Connection::LeaveThread()
{
    // Notified under the lock: the waiter deletes the connection only after it
    // has taken the lock back, so nothing here runs on a deleted object.
    std::lock_guard guard(threadsLock_);
    --threads_;
    threadsLeft_.notify_all();
}

void H323Connection::WaitForThreads()
{
    // The negotiators' time-outs reach the connection from the timer thread:
    // they stop for good first, a running one waited for, so that none runs
    // into a connection whose derived part is being destroyed.
    for (H245Negotiator* negotiator : std::initializer_list<H245Negotiator*>{
             masterSlave_.get(), capabilityExchange_.get(), requestMode_.get(), roundTripDelay_.get()})
        if (negotiator)
            negotiator->ReleaseTimer();
    if (logicalChannels_)
        logicalChannels_->ReleaseTimers();
    std::unique_lock guard(threadsLock_);
    // The count is tested again at each wake-up, so one thread leaving while others remain does
    // not end the wait. With no threads it returns at once.
    threadsLeft_.wait(guard, [this] { return threads_.load() == 0; });
}

void H323Connection::AttachSignalChannel(std::unique_ptr<H323Transport> transport, bool answering)
{
    answeringCall_ = answering;
    // A channel that is still open is kept, and the transport passed in is destroyed on return.
    // Only a missing or closed one is replaced.
    if (signalChannel_ && signalChannel_->IsOpen())
        return;
    signalChannel_ = std::move(transport);
    // Built from signalChannel_ because transport is empty after the move. ClearCall identifies
    // the call by this token.
    callToken_ = H323EndPoint::MakeCallToken(signalChannel_.get(), callReference_, answering);
}

void H323Connection::ClearCall(std::uint32_t reason)
{
    // Nothing is torn down here; the endpoint gets the token and the reason and takes it from
    // there.
    endpoint_.ClearCall(callToken_, reason);
}

void H323Connection::ClearCallOnTransportFail()
{
    ClearCall(eEndedByTransportFail);
}

bool H323Connection::HasAudioBothWays()
{
    return false;
}

void H323Connection::CleanUpOnCallEnd()
{
    Trace("H323", "H323Connection::CleanUpOnCallEnd", "connection %s closing, connectionState = %s",
          callToken_.c_str(), ConnectionStateText(connectionState_.load()));
    // Taking the lock waits for whoever holds it to finish its work on the connection. After the
    // state changes, Lock returns false to all later callers.
    lock_.Enter();
    connectionState_ = eShuttingDownConnection;
    lock_.Leave();
    ctl::Sleep(50);
    // Channels are terminated before the list lets go of them, because their destructor alone
    // would not report the closing through OnClosedLogicalChannel.
    for (auto& channel : fastStartChannels_)
        channel->CleanUpOnTermination();
    fastStartChannels_.clear();
    logicalChannels_->CleanUpAll();
    const std::uint32_t reason = callEndReason_.load();
    // The end-session command is sent only when this side hung up or the call was forwarded; for
    // other reasons the Release Complete below has to do.
    if (reason == eEndedByLocalUser || reason == eEndedByCallForwarded) {
        H323ControlPDU endSession;
        endSession.BuildEndSessionCommand(H323ControlPDU::EndSessionDisconnect);
        WriteControlPDU(endSession);
    }
    if (signalChannel_) {
        // Nothing can be sent on a closed channel, but it is still cleaned up after this block, as
        // it is when the write fails.
        if (signalChannel_->IsOpen()) {
            Trace("H225", "H323Connection::CleanUpOnCallEnd", "sending release complete PDU: callRef = %d",
                  static_cast<int>(callReference_));
            H323SignalPDU releaseComplete;
            releaseComplete.BuildReleaseComplete(*this);
            // The peer may still be answering what it read before; its replies
            // are taken until it closes, so that it reads the Release Complete
            // instead of failing a write on a reset connection.
            if (releaseComplete.Write(*signalChannel_))
                signalChannel_->FinishSending(ReleaseLingerMs);
        }
        signalChannel_->CleanUpOnTermination();
    }
    if (controlChannel_)
        controlChannel_->CleanUpOnTermination();
    Trace("H323", "H323Connection::CleanUpOnCallEnd", "connection %s  terminated", callToken_.c_str());
}

void H323Connection::OnCleared()
{
    endpoint_.OnCallFinished(*this, callToken_);
}

}  // namespace h323
