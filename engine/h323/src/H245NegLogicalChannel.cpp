// The logical-channel negotiation of a call: one negotiator per channel and
// the table that finds the negotiator of every received message.
#include "h323/H245NegLogicalChannel.h"

#include <mutex>

#include "h245/CloseLogicalChannel.h"
#include "h245/CloseLogicalChannelAck.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannelConfirm.h"
#include "h245/OpenLogicalChannelReject.h"
#include "h245/RequestChannelClose.h"
#include "h245/RequestChannelCloseAck.h"
#include "h245/RequestChannelCloseReject.h"
#include "h245/RequestChannelCloseRelease.h"
#include "h323/H323Capability.h"
#include "h323/H323Connection.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323EndPoint.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Indexed by the state value, so the order and the count must follow the States enumeration;
// StateName guards the upper end.
const char* const StateNames[] = {"Released",        "AwaitingEstablishment", "Established",
                                  "AwaitingRelease", "AwatingConfirmation",   "AwaitingResponse"};

// Both causes are indexes into the cause choice of a reject: HandleOpen sends them and
// HandleReject compares the received index with the conflict value.
constexpr unsigned CauseUnspecified = 0;
constexpr unsigned CauseMasterSlaveConflict = 10;
constexpr unsigned CloseReasonNormal = 1;

// The key of a message is its channel number plus the side that opened the channel. The caller
// supplies the side, since it follows from the kind of message.
template <typename Message>
H323ChannelNumber NumberOf(const Message& pdu, bool fromRemote)
{
    return H323ChannelNumber(pdu.forwardLogicalChannelNumber.GetUnsignedValue(), fromRemote);
}

// Both parts must match: channel 1 opened here and channel 1 opened by the remote are different
// channels and can be in the table together.
bool SameNumber(const H323ChannelNumber& a, const H323ChannelNumber& b)
{
    return a.GetNumber() == b.GetNumber() && a.IsFromRemote() == b.IsFromRemote();
}

}  // namespace

// Starts with a number and no channel object; Open or HandleOpen creates the channel later.
H245NegLogicalChannel::H245NegLogicalChannel(H323EndPoint& endpoint, H323Connection& connection,
                                             const H323ChannelNumber& number)
    : H245Negotiator(endpoint, connection), channelNumber_(number)
{
}

// Adopts a channel that is already settled, so the state begins at established and no timer is
// started. The channel must not be null, because its number is read here. The number comes from
// the member, not from the moved-from parameter, which relies on channel_ being declared before
// channelNumber_.
H245NegLogicalChannel::H245NegLogicalChannel(H323EndPoint& endpoint, H323Connection& connection,
                                             std::unique_ptr<H323Channel> channel)
    : H245Negotiator(endpoint, connection),
      state_(e_Established),
      channel_(std::move(channel)),
      channelNumber_(channel_->GetNumber())
{
}

// A time-out handler that holds the lock is waited for here; one that comes
// later finds the negotiator cleaned up and leaves the channel alone, and the
// base's timer waits for it before the negotiator is gone.
H245NegLogicalChannel::~H245NegLogicalChannel()
{
    timer_.Release();
    std::lock_guard guard(lock_);
    cleanedUp_ = true;
}

// A value past the last state gives an empty text, so a trace cannot index outside the name table.
const char* H245NegLogicalChannel::StateName(std::uint32_t state)
{
    return state < e_NumStates ? StateNames[state] : "";
}

// The answer is a snapshot: the lock is gone on return, and another thread may change the state
// before the caller acts on it.
H245NegLogicalChannel::States H245NegLogicalChannel::GetState()
{
    std::lock_guard guard(lock_);
    return state_;
}

// Reads state_ without taking the lock, so the caller must hold it.
void H245NegLogicalChannel::TraceState(const char* where, const char* what)
{
    ctl::String function("H245NegLogicalChannel::");
    function += where;
    Trace("H245", function.c_str(), "%s: %s, state = %s", what, channelNumber_.Describe().c_str(),
          StateName(state_));
}

bool H245NegLogicalChannel::Open(const H323Capability& capability, unsigned sessionID)
{
    std::lock_guard guard(lock_);
    return OpenWhileLocked(capability, sessionID);
}

// Opens a transmit channel from this side; the caller holds the lock. The message is filled in
// stages, the data type by the capability and the rest by the channel it creates, and is written
// only after the channel has opened and reserved its bandwidth. A failure at an earlier step
// returns false with nothing sent.
bool H245NegLogicalChannel::OpenWhileLocked(const H323Capability& capability, unsigned sessionID)
{
    const ctl::String number = channelNumber_.Describe();
    const char* const where = "H245NegLogicalChannel::OpenWhileLocked";
    // A released channel can be opened anew, and so can one whose close is not yet acknowledged.
    // In the other states a negotiation is running or the channel is in use.
    if (state_ != e_Released && state_ != e_AwaitingRelease) {
        Trace("H245", where, "open of channel currently in negotiations: %s", number.c_str());
        return false;
    }
    Trace("H245", where, "opening channel: %s", number.c_str());
    // Reopening while a close is pending still finds the old channel here; it is shut down before
    // a new one takes its place.
    if (channel_) {
        channel_->CleanUpOnTermination();
        channel_.reset();
    }
    // Ends the wait for the old close acknowledgement, which could otherwise time out against the
    // new opening.
    timer_.Stop();
    state_ = e_AwaitingEstablishment;
    H323ControlPDU pdu;
    h245::OpenLogicalChannel& open = pdu.BuildOpenLogicalChannel(channelNumber_.GetNumber());
    if (!capability.OnSendingPDU(open.forwardLogicalChannelParameters.dataType)) {
        Trace("H245", where, "opening channel: %s, capability.OnSendingPDU() failed", number.c_str());
        return false;
    }
    channel_ = const_cast<H323Capability&>(capability).CreateChannel(connection_, H323Channel::IsTransmitter,
                                                                     sessionID, nullptr);
    if (!channel_) {
        Trace("H245", where, "opening channel: %s, capability.CreateChannel() failed", number.c_str());
        return false;
    }
    // The channel takes the negotiator's number, the one under which the remote's answer will be
    // looked up.
    channel_->SetNumber(channelNumber_);
    if (!channel_->OnSendingPDU(open)) {
        Trace("H245", where, "opening channel: %s, capability.OnSendingPDU() failed", number.c_str());
        return false;
    }
    if (!channel_->Open())
        return false;
    if (!channel_->ReserveInitialBandwidth()) {
        Trace("H245", where, "opening channel: %s, insufficient bandwidth", number.c_str());
        return false;
    }
    // HandleOpenAck stops this wait. Without an answer HandleTimeout sends a close and releases
    // the channel.
    StartTimer(endpoint_.logicalChannelTimeout);
    return connection_.WriteControlPDU(pdu);
}

bool H245NegLogicalChannel::Close()
{
    std::lock_guard guard(lock_);
    return CloseWhileLocked();
}

// Begins the close handshake; the caller holds the lock. Only a channel being opened or
// established is affected. In the other states it returns true and sends nothing, so a repeated
// close puts no second message on the wire.
bool H245NegLogicalChannel::CloseWhileLocked()
{
    TraceState("CloseWhileLocked", "closing channel");
    if (state_ != e_AwaitingEstablishment && state_ != e_Established)
        return true;
    StartTimer(endpoint_.logicalChannelTimeout);
    H323ControlPDU pdu;
    // The side that opened a channel is the one that closes it. For a remote channel this side can
    // only ask, and waits for a response; its own channel it closes outright, and waits for the
    // acknowledgement.
    if (channelNumber_.IsFromRemote()) {
        pdu.BuildRequestChannelClose(channelNumber_.GetNumber(), CloseReasonNormal);
        state_ = e_AwaitingResponse;
    }
    else {
        pdu.BuildCloseLogicalChannel(channelNumber_.GetNumber());
        state_ = e_AwaitingRelease;
    }
    return connection_.WriteControlPDU(pdu);
}

// Ends the negotiation without telling the remote; the lock must be held. The channel is deleted
// here, so pointers to it are dead afterwards. The negotiator itself stays in the table, and a
// later open of the same number can use it again.
void H245NegLogicalChannel::Release()
{
    timer_.Stop();
    if (channel_) {
        channel_->CleanUpOnTermination();
        channel_.reset();
    }
    state_ = e_Released;
}

// Answers an open from the remote. The table has entered the lock before the call and this method
// leaves it, so it must not be called without it. The old state is reset under the lock, the new
// channel is created and started without it, and the outcome is stored under the lock again before
// the reply goes out.
bool H245NegLogicalChannel::HandleOpen(const h245::OpenLogicalChannel& pdu)
{
    TraceState("HandleOpen", "received open channel");
    timer_.Stop();
    // An open for a number already in use replaces the old channel instead of being refused.
    if (channel_) {
        channel_->CleanUpOnTermination();
        channel_.reset();
    }
    state_ = e_AwaitingEstablishment;
    // Copied under the lock for the part that runs without it.
    const H323ChannelNumber number = channelNumber_;
    lock_.Leave();

    // The connection decides, and the channel starts, without the lock.
    H323ControlPDU reply;
    // The reply starts as an acknowledgement that the connection and the channel fill in; a
    // refusal further down rebuilds the same object as a reject.
    h245::OpenLogicalChannelAck& ack = reply.BuildOpenLogicalChannelAck(number.GetNumber());
    unsigned cause = CauseUnspecified;
    std::unique_ptr<H323Channel> channel;
    if (connection_.OnOpenLogicalChannel(pdu, ack, cause))
        channel = connection_.CreateLogicalChannel(pdu, false, cause);
    bool bidirectional = false;
    bool started = false;
    if (channel) {
        channel->SetNumber(number);
        channel->OnSendOpenAck(pdu, ack);
        // A bidirectional channel is not started here: it waits for the remote's confirm, and
        // HandleOpenConfirm starts it. A one-way channel starts at once.
        bidirectional = channel->GetDirection() == H323Channel::IsBidirectional;
        if (!bidirectional) {
            started = channel->Start();
            if (!started) {
                // After a failed start, the conflict goes back to the remote as the reject cause
                // only when this side is master and the remote's application name matches.
                // Otherwise the connection is asked to resolve the conflict and the start is tried
                // once more.
                if (connection_.LocalIsMaster() && connection_.GetRemoteApplication().find("NetMeeting") !=
                                                       ctl::String::npos)
                    cause = CauseMasterSlaveConflict;
                else {
                    connection_.OnConflictingLogicalChannel(*channel);
                    started = channel->Start();
                }
            }
        }
    }

    {
        std::lock_guard guard(lock_);
        if (channel && bidirectional) {
            channel_ = std::move(channel);
            state_ = e_AwaitingConfirmation;
            StartTimer(endpoint_.logicalChannelTimeout);
        }
        else if (started) {
            channel_ = std::move(channel);
            state_ = e_Established;
        }
        else {
            // Reached when the connection refused, no channel was created or the start failed for
            // good. Release undoes the awaiting state that was set at the beginning.
            reply.BuildOpenLogicalChannelReject(number.GetNumber(), cause);
            Release();
        }
    }
    // Destroys a channel that was not adopted, outside the lock and before the reply is written.
    // After a move the pointer is null and this does nothing.
    channel.reset();
    return connection_.WriteControlPDU(reply);
}

// Completes an open begun by this side. Only the awaiting state acts on the acknowledgement; one
// for a released channel is reported as an error, and one in a later state, such as a repeat after
// establishment, is ignored.
bool H245NegLogicalChannel::HandleOpenAck(const h245::OpenLogicalChannelAck& pdu)
{
    std::lock_guard guard(lock_);
    TraceState("HandleOpenAck", "received open channel ack");
    switch (state_) {
    case e_Released: return connection_.OnNegotiationError(LogicalChannel, "Ack unknown channel");
    case e_AwaitingEstablishment: {
        state_ = e_Established;
        timer_.Stop();
        // The remote has already accepted the channel, so a failure from here on is answered with
        // a close message and not just with a local release.
        if (!channel_->OnReceivedAckPDU(pdu))
            return CloseWhileLocked();
        // A bidirectional open takes a third message: the remote waits for the confirm, which is
        // written before the local side starts.
        if (channel_->GetDirection() == H323Channel::IsBidirectional) {
            H323ControlPDU confirm;
            confirm.BuildOpenLogicalChannelConfirm(channelNumber_.GetNumber());
            if (!connection_.WriteControlPDU(confirm))
                return false;
        }
        if (!channel_->Start())
            return CloseWhileLocked();
        return true;
    }
    default: return true;
    }
}

// Finishes the bidirectional open that HandleOpen left waiting, and only that state starts the
// channel. A confirm with no such open pending is an error, while one for an established or
// closing channel is ignored.
bool H245NegLogicalChannel::HandleOpenConfirm(const h245::OpenLogicalChannelConfirm&)
{
    std::lock_guard guard(lock_);
    TraceState("HandleOpenConfirm", "received open channel confirm");
    switch (state_) {
    case e_Released: return connection_.OnNegotiationError(LogicalChannel, "Confirm unknown channel");
    case e_AwaitingEstablishment: return connection_.OnNegotiationError(LogicalChannel, "Confirm established channel");
    case e_AwaitingConfirmation:
        timer_.Stop();
        state_ = e_Established;
        if (!channel_->Start())
            return CloseWhileLocked();
        return true;
    default: return true;
    }
}

// The lock can be dropped midway because the connection is called without it, both for resolving a
// conflict and for reporting errors.
bool H245NegLogicalChannel::HandleReject(const h245::OpenLogicalChannelReject& pdu)
{
    std::unique_lock guard(lock_);
    TraceState("HandleReject", "received open channel reject");
    switch (state_) {
    case e_Released: guard.unlock(); return connection_.OnNegotiationError(LogicalChannel, "Reject unknown channel");
    case e_AwaitingEstablishment:
        if (pdu.cause.GetIndex() == CauseMasterSlaveConflict && channel_) {
            // Nothing else changes the negotiator while the connection
            // resolves the conflict: its timer is stopped and the H.245
            // messages of the call are handled one at a time.
            timer_.Stop();
            // The reference is used while the lock is off, so channel_ must keep owning the
            // channel until the lock is taken back.
            H323Channel& channel = *channel_;
            guard.unlock();
            connection_.OnConflictingLogicalChannel(channel);
            guard.lock();
        }
        // The rejected channel goes whether or not there was a conflict; the connection only gets
        // to see it first.
        Release();
        return true;
    // The reject crossed with a close from this side, and it settles that close as well.
    case e_AwaitingRelease: Release(); return true;
    case e_Established:
        Release();
        guard.unlock();
        return connection_.OnNegotiationError(LogicalChannel, "Reject established channel");
    default: return true;
    }
}

// Acknowledges in every state, so a repeated close still gets its answer. The channel is released
// only once the acknowledgement is written; a failed write returns false and leaves it in place.
bool H245NegLogicalChannel::HandleClose(const h245::CloseLogicalChannel&)
{
    std::lock_guard guard(lock_);
    TraceState("HandleClose", "received close channel");
    H323ControlPDU reply;
    reply.BuildCloseLogicalChannelAck(channelNumber_.GetNumber());
    if (!connection_.WriteControlPDU(reply))
        return false;
    Release();
    return true;
}

// Ends a close begun here. An acknowledgement for an established channel means that the two sides
// disagree, so the channel is released and the error is reported after the lock is dropped.
bool H245NegLogicalChannel::HandleCloseAck(const h245::CloseLogicalChannelAck&)
{
    std::unique_lock guard(lock_);
    TraceState("HandleCloseAck", "received close channel ack");
    switch (state_) {
    case e_AwaitingRelease: Release(); return true;
    case e_Established:
        Release();
        guard.unlock();
        return connection_.OnNegotiationError(LogicalChannel, "Close ack open channel");
    default: return true;
    }
}

// Answers the remote's wish to close a channel that this side opened. If the connection agrees,
// two messages follow, the acknowledgement of the request and then the close itself, and the
// channel is kept until that close is acknowledged.
bool H245NegLogicalChannel::HandleRequestClose(const h245::RequestChannelClose&)
{
    std::unique_lock guard(lock_);
    TraceState("HandleRequestClose", "received request close channel");
    if (state_ != e_Established)
        return true;
    H323Channel& channel = *channel_;
    guard.unlock();
    const bool agreed = connection_.OnChannelCloseRequest(channel);
    guard.lock();
    // Checked again because the channel may have been closed or released while the lock was off;
    // then there is nothing left to answer.
    if (state_ != e_Established)
        return true;
    H323ControlPDU reply;
    if (!agreed) {
        reply.BuildRequestChannelCloseReject(channelNumber_.GetNumber());
        return connection_.WriteControlPDU(reply);
    }
    reply.BuildRequestChannelCloseAck(channelNumber_.GetNumber());
    if (!connection_.WriteControlPDU(reply))
        return false;
    // HandleCloseAck ends this wait. If it runs out, the channel is released without a further
    // message.
    StartTimer(endpoint_.logicalChannelTimeout);
    reply.BuildCloseLogicalChannel(channelNumber_.GetNumber());
    state_ = e_AwaitingRelease;
    return connection_.WriteControlPDU(reply);
}

// Releases on the agreement alone, without waiting for the remote's close message. When that
// arrives, HandleClose still finds the negotiator and acknowledges it.
bool H245NegLogicalChannel::HandleRequestCloseAck(const h245::RequestChannelCloseAck&)
{
    std::lock_guard guard(lock_);
    TraceState("HandleRequestCloseAck", "received request close ack channel");
    if (state_ == e_AwaitingResponse)
        Release();
    return true;
}

// The remote keeps its channel open, so the pending close is dropped and the channel counts as
// established again.
bool H245NegLogicalChannel::HandleRequestCloseReject(const h245::RequestChannelCloseReject&)
{
    std::lock_guard guard(lock_);
    TraceState("HandleRequestCloseReject", "received request close reject channel");
    if (state_ == e_AwaitingResponse) {
        timer_.Stop();
        state_ = e_Established;
    }
    return true;
}

bool H245NegLogicalChannel::HandleRequestCloseRelease(const h245::RequestChannelCloseRelease&)
{
    std::lock_guard guard(lock_);
    TraceState("HandleRequestCloseRelease", "received request close release channel");
    state_ = e_Established;
    return true;
}

// What the remote is told depends on the step that ran out: a pending open is closed, a pending
// close request is withdrawn, and otherwise nothing is sent. The channel is released in each case,
// and the error is reported after the block so that its handling runs without the lock.
void H245NegLogicalChannel::HandleTimeout()
{
    {
        std::lock_guard guard(lock_);
        // CleanUp sets the flag too, so a time-out that was waiting for the lock while the call
        // was ending sends and reports nothing.
        if (cleanedUp_)
            return;
        TraceState("HandleTimeout", "timeout on open channel");
        H323ControlPDU pdu;
        if (state_ == e_AwaitingEstablishment) {
            pdu.BuildCloseLogicalChannel(channelNumber_.GetNumber());
            connection_.WriteControlPDU(pdu);
        }
        else if (state_ == e_AwaitingResponse) {
            pdu.BuildRequestChannelCloseRelease(channelNumber_.GetNumber());
            connection_.WriteControlPDU(pdu);
        }
        Release();
    }
    connection_.OnNegotiationError(LogicalChannel, "Timeout");
}

// Unlike Release, this keeps the channel object and the state: the channel is shut down but lives
// until the negotiator is destroyed.
void H245NegLogicalChannel::CleanUp()
{
    std::lock_guard guard(lock_);
    cleanedUp_ = true;
    timer_.Stop();
    if (channel_)
        channel_->CleanUpOnTermination();
}

// The table.

H245NegLogicalChannels::H245NegLogicalChannels(H323EndPoint& endpoint, H323Connection& connection)
    : H245Negotiator(endpoint, connection)
{
}

void H245NegLogicalChannels::ReleaseTimers()
{
    // The negotiators stay in the table (or among the retired) until it goes.
    std::vector<H245NegLogicalChannel*> all;
    {
        // Only pointers are gathered under the table lock. The timers are released after it is
        // left, so that waiting for a running time-out does not block lookups.
        std::lock_guard guard(lock_);
        for (const auto& negotiator : negotiators_)
            all.push_back(negotiator.get());
        for (const auto& negotiator : retired_)
            all.push_back(negotiator.get());
    }
    ReleaseTimer();
    for (H245NegLogicalChannel* negotiator : all)
        negotiator->ReleaseTimer();
}

H245NegLogicalChannels::~H245NegLogicalChannels()
{
    std::vector<std::unique_ptr<H245NegLogicalChannel>> all;
    {
        std::lock_guard guard(lock_);
        all = std::move(negotiators_);
        for (auto& negotiator : retired_)
            all.push_back(std::move(negotiator));
        retired_.clear();
    }
    // Destroyed without the table lock: each waits for its running time-out.
    all.clear();
}

// Each open from this side draws a new number and gets its own negotiator, which stays in the
// table even if the open fails. The negotiation runs without the table lock.
bool H245NegLogicalChannels::Open(const H323Capability& capability, unsigned sessionID)
{
    H245NegLogicalChannel* negotiator;
    {
        std::lock_guard guard(lock_);
        lastChannelNumber_.Increment();
        negotiators_.push_back(std::make_unique<H245NegLogicalChannel>(endpoint_, connection_, lastChannelNumber_));
        // Stays valid when the vector grows, because growth moves the owning pointers and not the
        // negotiators.
        negotiator = negotiators_.back().get();
    }
    return negotiator->Open(capability, sessionID);
}

// Draws from the same counter as Open and under the same lock, so two threads cannot be given the
// same step of it.
H323ChannelNumber H245NegLogicalChannels::AllocateChannelNumber()
{
    std::lock_guard guard(lock_);
    lastChannelNumber_.Increment();
    return lastChannelNumber_;
}

// The channel must not be null and should carry a number not yet in the table, since a lookup
// returns the first match.
void H245NegLogicalChannels::AddEstablished(std::unique_ptr<H323Channel> channel)
{
    std::lock_guard guard(lock_);
    negotiators_.push_back(std::make_unique<H245NegLogicalChannel>(endpoint_, connection_, std::move(channel)));
}

// For an unknown number the result is whatever the connection's error handling decides.
bool H245NegLogicalChannels::Close(std::uint32_t number, bool fromRemote)
{
    H245NegLogicalChannel* negotiator = FindNegotiator(H323ChannelNumber(number, fromRemote));
    if (negotiator == nullptr)
        return connection_.OnNegotiationError(LogicalChannel, "Close unknown");
    return negotiator->Close();
}

// With keepLocked a hit returns with the table lock still held, and the caller must leave it. A
// miss returns null with the lock already left, whatever the flag says.
H245NegLogicalChannel* H245NegLogicalChannels::FindNegotiator(const H323ChannelNumber& number, bool keepLocked)
{
    lock_.Enter();
    for (auto& negotiator : negotiators_)
        if (SameNumber(negotiator->GetChannelNumber(), number)) {
            if (!keepLocked)
                lock_.Leave();
            return negotiator.get();
        }
    lock_.Leave();
    return nullptr;
}

// Common path of messages that need an existing negotiator. The flag tells who opened the channel,
// not who sent the message: an acknowledgement of this side's open arrives from the remote but is
// looked up with false. The table lock is off when the handler runs, and the handler takes the
// negotiator's own lock.
template <typename Message, typename Handler>
bool H245NegLogicalChannels::Forward(const Message& pdu, bool fromRemote, const char* unknown, Handler handler)
{
    H245NegLogicalChannel* negotiator = FindNegotiator(NumberOf(pdu, fromRemote));
    if (negotiator == nullptr)
        return connection_.OnNegotiationError(LogicalChannel, unknown);
    return (negotiator->*handler)(pdu);
}

// An open is the one message for which an unknown number is no error: it creates the negotiator.
bool H245NegLogicalChannels::HandleOpen(const h245::OpenLogicalChannel& pdu)
{
    const H323ChannelNumber number = NumberOf(pdu, true);
    H245NegLogicalChannel* negotiator = nullptr;
    {
        // Lookup and insertion share one hold of the lock, so two opens cannot create two entries
        // for the same number.
        std::lock_guard guard(lock_);
        for (auto& candidate : negotiators_)
            if (SameNumber(candidate->GetChannelNumber(), number))
                negotiator = candidate.get();
        if (negotiator == nullptr) {
            negotiators_.push_back(std::make_unique<H245NegLogicalChannel>(endpoint_, connection_, number));
            negotiator = negotiators_.back().get();
        }
        // Entered while the table is still locked, so no other thread gets in between; the
        // negotiator's HandleOpen leaves it. The table lock comes before the negotiator's here, as
        // in HandleClose and CleanUpAll, and new code must keep that order to avoid a deadlock.
        negotiator->GetLock().Enter();
    }
    return negotiator->HandleOpen(pdu);
}

bool H245NegLogicalChannels::HandleOpenAck(const h245::OpenLogicalChannelAck& pdu)
{
    return Forward(pdu, false, "Ack unknown", &H245NegLogicalChannel::HandleOpenAck);
}

bool H245NegLogicalChannels::HandleOpenConfirm(const h245::OpenLogicalChannelConfirm& pdu)
{
    return Forward(pdu, true, "Confirm unknown", &H245NegLogicalChannel::HandleOpenConfirm);
}

bool H245NegLogicalChannels::HandleReject(const h245::OpenLogicalChannelReject& pdu)
{
    return Forward(pdu, false, "Reject unknown", &H245NegLogicalChannel::HandleReject);
}

bool H245NegLogicalChannels::HandleClose(const h245::CloseLogicalChannel& pdu)
{
    H245NegLogicalChannel* negotiator = FindNegotiator(NumberOf(pdu, true), true);
    if (negotiator == nullptr)
        return connection_.OnNegotiationError(LogicalChannel, "Close unknown");
    // The table stays locked so that no lookup returns the channel while it goes.
    const bool result = negotiator->HandleClose(pdu);
    lock_.Leave();
    return result;
}

bool H245NegLogicalChannels::HandleCloseAck(const h245::CloseLogicalChannelAck& pdu)
{
    return Forward(pdu, false, "Close Ack unknown", &H245NegLogicalChannel::HandleCloseAck);
}

bool H245NegLogicalChannels::HandleRequestClose(const h245::RequestChannelClose& pdu)
{
    return Forward(pdu, false, "Request Close unknown", &H245NegLogicalChannel::HandleRequestClose);
}

bool H245NegLogicalChannels::HandleRequestCloseAck(const h245::RequestChannelCloseAck& pdu)
{
    // This side asks only for the close of channels the remote opened, so the answer is looked up
    // as a remote channel.
    return Forward(pdu, true, "Request Close Ack unknown", &H245NegLogicalChannel::HandleRequestCloseAck);
}

bool H245NegLogicalChannels::HandleRequestCloseReject(const h245::RequestChannelCloseReject& pdu)
{
    return Forward(pdu, true, "Request Close Reject unknown", &H245NegLogicalChannel::HandleRequestCloseReject);
}

bool H245NegLogicalChannels::HandleRequestCloseRelease(const h245::RequestChannelCloseRelease& pdu)
{
    return Forward(pdu, false, "Request Close Release unknown", &H245NegLogicalChannel::HandleRequestCloseRelease);
}

// Null means either an unknown number or a negotiator without a channel. The pointer is borrowed:
// the negotiator owns the channel and Release deletes it.
H323Channel* H245NegLogicalChannels::FindChannel(std::uint32_t number, bool fromRemote)
{
    H245NegLogicalChannel* negotiator = FindNegotiator(H323ChannelNumber(number, fromRemote));
    return negotiator == nullptr ? nullptr : negotiator->GetChannel();
}

// The direction must match exactly, so a bidirectional channel is not found this way. Negotiators
// without a channel are passed over.
H323Channel* H245NegLogicalChannels::FindChannelForSession(unsigned sessionID, bool fromRemote)
{
    const H323Channel::Directions wanted = fromRemote ? H323Channel::IsReceiver : H323Channel::IsTransmitter;
    std::lock_guard guard(lock_);
    for (auto& negotiator : negotiators_) {
        H323Channel* channel = negotiator->GetChannel();
        if (channel != nullptr && channel->GetSessionID() == sessionID && channel->GetDirection() == wanted)
            return channel;
    }
    return nullptr;
}

// The index must be below GetSize and is not checked. CleanUpAll empties the list, so an index
// obtained before it no longer holds.
H245NegLogicalChannel& H245NegLogicalChannels::NegotiatorAt(std::size_t index)
{
    std::lock_guard guard(lock_);
    return *negotiators_[index];
}

H323Channel* H245NegLogicalChannels::ChannelAt(std::size_t index)
{
    return NegotiatorAt(index).GetChannel();
}

std::size_t H245NegLogicalChannels::GetSize()
{
    std::lock_guard guard(lock_);
    return negotiators_.size();
}

// Negotiators are retired and not destroyed, because another thread may still hold a pointer from
// a lookup. They and their timers live until the table goes, but lookups no longer find them.
void H245NegLogicalChannels::CleanUpAll()
{
    std::lock_guard guard(lock_);
    for (auto& negotiator : negotiators_) {
        negotiator->CleanUp();
        retired_.push_back(std::move(negotiator));
    }
    // The moved-from entries are null and would be dereferenced by the next lookup, so they go
    // before the lock is left.
    negotiators_.clear();
}

}  // namespace h323
