/*
 * Answers H.323 calls on one listening port and gives the rest of the program plain numbers for
 * the library's connections and channels. The library's callbacks find a call by its connection's
 * token in calls_, which lock_ guards, and report to events_ and media_ only after letting that
 * lock go. In the other direction, Answer, Send and AskForVideo turn a call number into a locked
 * connection. A call gets its number when it rings, can be answered once, and leaves the table
 * when the library says it has finished.
 */
#include "conferencing/endpoint/CallStack.h"

#include <algorithm>
#include <vector>

#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Capability.h"
#include "h323/H323Channel.h"
#include "h323/H323Connection.h"
#include "h323/H323Transport.h"
#include "h323/H323TransportAddress.h"
#include "h323/H323ControlPDU.h"
#include "h323/RTPFrame.h"
#include "h245/CommandMessage.h"
#include "h245/MiscellaneousCommand.h"
#include "x691/Integer.h"

namespace conferencing::local {

namespace {

// The sessions of the relay's media.
constexpr unsigned VoiceSession = 1;
constexpr unsigned VideoSession = 2;

// The H.245 command message that carries a channel's miscellaneous commands,
// and the two of them that concern the pictures a channel carries.
constexpr unsigned MiscellaneousCommandAlternative = 6;
constexpr unsigned VideoFastUpdatePicture = 5;
constexpr unsigned VideoTemporalSpatialTradeOff = 7;

}  // namespace

// A call's connection that also hands the peer's requests about the video
// this side sends to the media.
class CallStack::Connection : public h323::H323Connection {
public:
    Connection(CallStack& stack, std::uint32_t callReference)
        : h323::H323Connection(stack, callReference, false, false), stack_(stack)
    {
    }

    // The base class's result is what the library gets back on every path. Passing the request to
    // the media is an addition that does not change it.
    bool OnH245_MiscellaneousCommand(const h245::MiscellaneousCommand& command) override
    {
        const bool handled = h323::H323Connection::OnH245_MiscellaneousCommand(command);
        // Only a command about the channel that carries this side's pictures.
        const h323::H323Channel* video = FindChannel(VideoSession, false);
        if (video == nullptr || video->GetNumber().GetNumber() != command.logicalChannelNumber.GetUnsignedValue())
            return handled;
        VideoRequest request;
        switch (command.type.GetTagNumber()) {
        case VideoFastUpdatePicture: request.kind = VideoRequest::Kind::FastUpdate; break;
        case VideoTemporalSpatialTradeOff:
            // A trade-off that carries no integer is not passed on, since it has no value to ask
            // the encoder for.
            if (const auto* value = dynamic_cast<const x691::Integer*>(command.type.GetObject())) {
                request.kind = VideoRequest::Kind::TradeOff;
                request.value = value->GetValue();
                break;
            }
            return handled;
        default: return handled;
        }
        stack_.VideoRequested(*this, request);
        return handled;
    }

private:
    CallStack& stack_;
};

// media may be null, and each use of media_ tests for that. events is used without a test and has
// to outlive this object.
CallStack::CallStack(CallStackEvents& events, ChannelMedia* media) : events_(events), media_(media)
{
    // The relay's own table: G.723.1 and H.263 as alternatives of one set, so
    // that voice and video both open.
    capabilities.SetCapability(0, 0, new h323::G7231Capability(1, false));
    capabilities.SetCapability(0, 1, new h323::H263Capability(0, 1, 0, 850));
}

CallStack::~CallStack()
{
    Close();
}

bool CallStack::Listen(const ListenAddress& address)
{
    listener_ = std::make_unique<h323::H323CallListener>(*this, ctl::String(address.host), address.port);
    if (!listener_->IsListening()) {
        // A listener that could not take its address is dropped, so that Port gives 0 and not the
        // port of a listener nobody can reach.
        listener_.reset();
        return false;
    }
    return true;
}

std::uint32_t CallStack::Port() const
{
    return listener_ ? listener_->GetPort() : 0;
}

// Runs once: a second call, such as the destructor's after an explicit Close, returns at once.
// closed_ is set before the calls are released, so that a call arriving meanwhile is denied in
// OnAnswerCall. The lock is free again by then, because OnCallFinished takes it for each call that
// ends.
void CallStack::Close()
{
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return;
        closed_ = true;
    }
    // The calls end first, so that the listener's call threads return.
    ReleaseAllCalls(h323::eEndedByLocalUser);
    listener_.reset();
    ShutDown();
}

// Settles a ringing call once. The phase changes under the lock before anything is sent, so of two
// answers to one call only the first goes on and the other gets NotRinging. claimed runs after
// that and before the signalling, with lock_ free, so what it queues comes ahead of the reports
// the answer sets off. Gone means that claimed has run but the connection could no longer be
// found.
CallStack::Answered CallStack::Answer(int call, bool accept, const std::function<void()>& claimed)
{
    ctl::String token;
    {
        std::lock_guard guard(lock_);
        const auto found = calls_.find(call);
        if (found == calls_.end() || found->second.phase != Phase::Ringing)
            return Answered::NotRinging;
        found->second.phase = accept ? Phase::Accepted : Phase::Rejected;
        token = found->second.token;
    }
    if (claimed)
        claimed();
    h323::H323Connection* connection = LookupAndLockConnection(token);
    if (connection == nullptr)
        return Answered::Gone;
    // OnAnswerCall left the call pending; this is the decision the library waits for.
    connection->AnsweringCall(accept ? h323::eAnswerCallNow : h323::eAnswerCallDenied);
    connection->Unlock();
    return Answered::Answered;
}

// Sends a finished RTP packet on the call's outgoing channel of that session. The result is false
// when the packet is shorter than the 12 bytes of a fixed RTP header, when the call or the channel
// is gone, or when the channel did not send it.
bool CallStack::Send(int call, bool video, const std::uint8_t* packet, std::size_t size)
{
    rtp::RTPFrame frame;
    if (size < 12 || !frame.SetSize(static_cast<std::uint32_t>(size)))
        return false;
    std::copy(packet, packet + size, frame.bytes);
    // The header's length follows from its own fields, so it can be read only after the copy and
    // may claim more than the packet holds. Without this test the subtraction below would wrap
    // round to a huge size. A packet of 36 bytes with a 12-byte header leaves a payload of 24.
    if (frame.HeaderSize() > size)
        return false;
    frame.payloadSize = static_cast<std::uint32_t>(size) - frame.HeaderSize();
    // Under the connection's lock its channels stay while the packet goes.
    h323::H323Connection* connection = LockCall(call);
    if (connection == nullptr)
        return false;
    bool sent = false;
    if (h323::H323Channel* channel = connection->FindChannel(video ? VideoSession : VoiceSession, false))
        sent = video ? SendVideoPacket(*channel, frame) : SendVoicePacket(*channel, frame);
    connection->Unlock();
    return sent;
}

// Gives the call's connection locked, or null; the caller must unlock what it gets. The token is
// copied so that lock_ is free before the connection's lock is asked for. A callback may take
// lock_ while its connection is locked, and taking the two in the opposite order here could
// deadlock.
h323::H323Connection* CallStack::LockCall(int call)
{
    ctl::String token;
    {
        std::lock_guard guard(lock_);
        const auto found = calls_.find(call);
        if (found == calls_.end())
            return nullptr;
        token = found->second.token;
    }
    return LookupAndLockConnection(token);
}

// Asks the peer to change the pictures it sends. False means there is no such call, no incoming
// video channel, or that the control message could not be written.
bool CallStack::AskForVideo(int call, const VideoRequest& request)
{
    h323::H323Connection* connection = LockCall(call);
    if (connection == nullptr)
        return false;
    bool sent = false;
    // The command names the channel as its sender numbered it.
    if (const h323::H323Channel* channel = connection->FindChannel(VideoSession, true)) {
        h323::H323ControlPDU pdu;
        h245::MiscellaneousCommand& command = *pdu.BuildCommand(MiscellaneousCommandAlternative).GetMiscellaneousCommand();
        command.logicalChannelNumber.SetValue(static_cast<int>(channel->GetNumber().GetNumber()));
        if (request.kind == VideoRequest::Kind::FastUpdate) {
            command.type.SetTag(VideoFastUpdatePicture, x691::DefaultTagClass);
        } else {
            command.type.SetTag(VideoTemporalSpatialTradeOff, x691::DefaultTagClass);
            // The cast relies on the tag having been set first, which puts the integer in place.
            // The value is held to the range 0 to 31, so 40 goes out as 31.
            static_cast<x691::Integer&>(*command.type.GetObject()).SetValue(std::clamp(request.value, 0, 31));
        }
        sent = connection->WriteControlPDU(pdu);
    }
    connection->Unlock();
    return sent;
}

void CallStack::VideoRequested(const h323::H323Connection& connection, const VideoRequest& request)
{
    if (media_ == nullptr)
        return;
    int call = 0;
    {
        std::lock_guard guard(lock_);
        call = CallOf(connection);
    }
    if (call != 0)
        media_->OnVideoRequest(call, request);
}

// The library makes its connections through this hook, so each call gets the class above and its
// video commands reach VideoRequested.
h323::H323Connection* CallStack::CreateConnection(std::uint32_t callReference, void*, h323::H323Transport*,
                                                  h323::H323SignalPDU*)
{
    return new Connection(*this, callReference);
}

// Searches by token, because the library knows a call by its token and the rest of the program by
// its number. Call it with lock_ held. 0 means that the connection has no number, either because
// it was never given one or because it has finished, so no call may be numbered 0.
int CallStack::CallOf(const h323::H323Connection& connection) const
{
    for (const auto& [call, record] : calls_)
        if (record.token == connection.GetCallToken())
            return call;
    return 0;
}

// Numbers the call, reports it and puts the decision off: the pending response keeps it ringing
// until Answer. The base class's own response is not used.
h323::AnswerCallResponse CallStack::OnAnswerCall(h323::H323Connection& connection, const ctl::String& callerName,
                                                 const h323::H323SignalPDU& setup, h323::H323SignalPDU& connect)
{
    h323::H323EndPoint::OnAnswerCall(connection, callerName, setup, connect);
    std::string address;
    if (const h323::H323Transport* signal = connection.GetSignalChannel())
        address = signal->RemoteAddress().HostText().c_str();
    int call = 0;
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return h323::eAnswerCallDenied;
        call = nextCall_++;
        // The token has to be in the record before the call is reported, since Answer and CallOf
        // both reach the connection through it.
        calls_[call].token = connection.GetCallToken();
    }
    events_.OnRinging(call, address);
    return h323::eAnswerCallPending;
}

void CallStack::OnCallEstablished(h323::H323Connection& connection, const ctl::String& token)
{
    h323::H323EndPoint::OnCallEstablished(connection, token);
    int call = 0;
    {
        std::lock_guard guard(lock_);
        call = CallOf(connection);
    }
    if (call != 0)
        events_.OnEstablished(call);
}

// The call leaves the table in the same locked step that copies its phase and channels. A channel
// the library closes later therefore finds no call and is not reported twice. The channels are
// reported first and the end of the call last.
void CallStack::OnCallFinished(h323::H323Connection& connection, const ctl::String& token)
{
    h323::H323EndPoint::OnCallFinished(connection, token);
    int call = 0;
    Phase phase = Phase::Ringing;
    std::vector<CallStackEvents::Channel> open;
    {
        std::lock_guard guard(lock_);
        call = CallOf(connection);
        if (call == 0)
            return;
        phase = calls_[call].phase;
        for (const auto& [channel, info] : calls_[call].channels)
            open.push_back(info);
        calls_.erase(call);
    }
    // Channels the stack did not close before the call ended go with it.
    for (const CallStackEvents::Channel& channel : open) {
        if (media_)
            media_->OnChannelStopped(call, channel);
        events_.OnChannelClosed(call, channel);
    }
    // A call still Ringing ended before anyone answered it, which also covers one cut off by
    // Close. One that was accepted ends in the ordinary way.
    events_.OnCallEnded(call, phase == Phase::Ringing    ? CallStackEvents::CallEnd::Canceled
                              : phase == Phase::Rejected ? CallStackEvents::CallEnd::Rejected
                                                         : CallStackEvents::CallEnd::Ended);
}

// Channels that are neither sound nor video may open too, but they get no number and are not
// reported.
bool CallStack::OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel)
{
    if (!h323::H323EndPoint::OnLogicalChannelOpened(connection, channel))
        return false;
    const auto type = channel.GetCapability().GetMainType();
    if (type != h323::H323Capability::e_Audio && type != h323::H323Capability::e_Video)
        return true;
    int call = 0;
    CallStackEvents::Channel info;
    {
        std::lock_guard guard(lock_);
        call = CallOf(connection);
        if (call == 0)
            return true;
        info.id = nextChannel_++;
        info.video = type == h323::H323Capability::e_Video;
        info.incoming = channel.GetDirection() == h323::H323Channel::IsReceiver;
        // Recorded before the media starts, so that a packet or a close that comes while a device
        // opens finds the channel. Its address is the key; the others know it by its id.
        calls_[call].channels[&channel] = info;
    }
    if (media_ && !media_->OnChannelStarted(call, info)) {
        info.carrying = false;
        std::lock_guard guard(lock_);
        // The call may have ended while the lock was free, so it is looked up again; operator[] on
        // calls_ would bring it back. The record is changed as well as info, because later reports
        // are copied from it.
        if (const auto found = calls_.find(call); found != calls_.end())
            found->second.channels[&channel].carrying = false;
    }
    events_.OnChannelOpened(call, info);
    return true;
}

// A channel without a record, such as one OnCallFinished has already reported, leaves info.id at 0
// and goes only to the base class.
void CallStack::OnLogicalChannelClosed(h323::H323Connection& connection, h323::H323Channel& channel)
{
    int call = 0;
    CallStackEvents::Channel info;
    {
        std::lock_guard guard(lock_);
        call = CallOf(connection);
        if (call != 0) {
            auto& channels = calls_[call].channels;
            const auto found = channels.find(&channel);
            if (found != channels.end()) {
                info = found->second;
                channels.erase(found);
            }
        }
    }
    if (info.id != 0) {
        if (media_)
            media_->OnChannelStopped(call, info);
        events_.OnChannelClosed(call, info);
    }
    h323::H323EndPoint::OnLogicalChannelClosed(connection, channel);
}

void CallStack::OnVoicePacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame)
{
    Packet(connection, channel, frame);
}

void CallStack::OnVideoPacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame)
{
    Packet(connection, channel, frame);
}

// Voice and video both come through here, and the record says which it is. It is copied so that
// lock_ is not held while the media works on the packet. The media gets the whole RTP packet,
// header included, and reads the header itself.
void CallStack::Packet(h323::H323Connection& connection, h323::H323Channel& channel, const rtp::RTPFrame& frame)
{
    if (media_ == nullptr)
        return;
    int call = 0;
    CallStackEvents::Channel info;
    {
        std::lock_guard guard(lock_);
        call = CallOf(connection);
        if (call == 0)
            return;
        const auto& channels = calls_[call].channels;
        const auto found = channels.find(&channel);
        if (found == channels.end())
            return;
        info = found->second;
    }
    media_->OnPacket(call, info, frame.bytes, frame.PacketSize());
}

}  // namespace conferencing::local
