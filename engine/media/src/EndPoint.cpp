#include "corvex/media/EndPoint.h"

#include <algorithm>

#include "ctl/ReportCenter.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Capability.h"
#include "h323/H323Channel.h"
#include "h323/RTPFrame.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/media/MediaExchange.h"

namespace {

// The slots in the order the endpoint walks them.
constexpr std::int32_t SlotOrder[] = {eCTVoiceIn, eCTVideoIn, eCTVoiceOut, eCTVideoOut, eCTData};

// The stream a channel is bound to, by its medium and direction; 0 for none.
std::int32_t StreamOf(const h323::H323Channel& channel)
{
    const auto type = channel.GetCapability().GetMainType();
    const bool transmits = channel.GetDirection() == h323::H323Channel::IsTransmitter;
    const bool receives = channel.GetDirection() == h323::H323Channel::IsReceiver;
    if (type == h323::H323Capability::e_Audio)
        return transmits ? eCTVoiceIn : receives ? eCTVoiceOut : 0;
    if (type == h323::H323Capability::e_Video)
        return transmits ? eCTVideoIn : receives ? eCTVideoOut : 0;
    return 0;
}

// The channel lines, opened and closed, by stream number.
struct ChannelCodes {
    std::int32_t opened, closed;
};
constexpr ChannelCodes ChannelLog[] = {{0, 0}, {6008, 6009}, {6006, 6007}, {6012, 6013}, {6010, 6011}};

void Log(std::int32_t code, const void* endpoint)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, nullptr, reinterpret_cast<std::uintptr_t>(endpoint)));
}

}  // namespace

EndPoint::EndPoint() = default;

EndPoint::~EndPoint()
{
    // No hook runs on the members below once the calls are gone.
    ShutDown();
    CloseAllStreams();
    std::unique_lock<std::mutex> guard(liveLock_);
    liveChanged_.wait(guard, [this] { return live_ == 0; });
}

void EndPoint::SetMediaParameters(MediaExchange* owner, std::uint32_t, const ctl::String&, bool voice, bool video,
                                  bool data)
{
    owner_ = owner;
    RefreshSession();
    voice_ = voice;
    video_ = video;
    data_ = data;
    // The table goes with its descriptors, so a later conference's set has no
    // alternative set left empty by an earlier one.
    capabilities.RemoveAll();
    if (voice)
        capabilities.SetCapability(0, 0, new h323::G7231Capability(1, false));
    if (video)
        capabilities.SetCapability(0, h323::H323Capabilities::AppendPosition, new h323::H263Capability(0, 1, 0, 850));
}

bool EndPoint::MakeCall(const ctl::String& host, ctl::String& token)
{
    return h323::H323EndPoint::MakeCall(host, token, nullptr) != nullptr;
}

void EndPoint::ClearCall(const ctl::String& token)
{
    {
        std::lock_guard<std::mutex> guard(clearedLock_);
        cleared_.push_back(token);
    }
    // Marked cleared, the call opens no stream any more; one that it opened
    // after the reset closed the streams, and before the mark, goes now,
    // before the call's own clean-up starts.
    CloseAllStreams();
    h323::H323EndPoint::ClearCall(token, 0);
}

bool EndPoint::IsCleared(const h323::H323Connection& connection)
{
    std::lock_guard<std::mutex> guard(clearedLock_);
    return std::find(cleared_.begin(), cleared_.end(), connection.GetCallToken()) != cleared_.end();
}

bool EndPoint::RefreshSession()
{
    MediaSession session;
    const bool known = owner_ && owner_->CopySession(session);
    std::lock_guard<std::mutex> guard(sessionLock_);
    session_ = session;
    sessionKnown_ = known;
    return known;
}

bool EndPoint::CopySession(MediaSession& session)
{
    std::lock_guard<std::mutex> guard(sessionLock_);
    session = session_;
    return sessionKnown_;
}

bool EndPoint::MediumOn(std::int32_t stream) const
{
    switch (stream) {
    case eCTVoiceIn:
    case eCTVoiceOut: return voice_;
    case eCTVideoIn:
    case eCTVideoOut: return video_;
    case eCTData: return data_;
    default: return false;
    }
}

bool EndPoint::OpenStream(std::int32_t stream)
{
    MediaSession session;
    return CopySession(session) && OpenStreamWith(session, stream);
}

bool EndPoint::OpenStreamWith(const MediaSession& session, std::int32_t stream)
{
    struct Choice {
        std::uint32_t port, tunnelPort;
        const ctl::String* key;
    };
    const Choice choices[] = {
        {0, 0, nullptr},
        {session.voiceIn, session.voiceInTunnel, &session.voiceInKey},
        {session.voiceOut, session.voiceOutTunnel, &session.voiceOutKey},
        {session.videoIn, session.videoInTunnel, &session.videoInKey},
        {session.videoOut, session.videoOutTunnel, &session.videoOutKey},
        {session.data, session.dataTunnel, &session.dataKey},
    };
    if (stream < eCTVoiceIn || stream > eCTData)
        return false;
    const Choice& choice = choices[stream];
    const std::uint32_t port = session.throughTunnel ? choice.tunnelPort : choice.port;
    const std::uint16_t tunnel = session.throughTunnel ? static_cast<std::uint16_t>(session.tunnel) : 0;
    const ctl::String key = session.crypt ? *choice.key : ctl::String();

    Slot& slot = slots_[stream];
    ctl::ScopedLock guard(slot.lock);
    auto* connection = new MediaServerDataConnection(this, key, session.conferenceId, session.sessionId, stream);
    {
        std::lock_guard<std::mutex> live(liveLock_);
        ++live_;
    }
    if (connection->KeyFailed()) {
        // Reported by the stream; its close comes back here and finds the
        // slot without it.
        connection->Close();
        return false;
    }
    slot.stream = connection;
    connection->Connect(session.host, static_cast<std::uint16_t>(port), tunnel, session.streamTunnel);
    return true;
}

void EndPoint::CloseStream(std::int32_t stream)
{
    Slot& slot = slots_[stream];
    ctl::ScopedLock guard(slot.lock);
    if (slot.stream) {
        slot.stream->Close();
        slot.stream = nullptr;
    }
}

void EndPoint::CloseAllStreams()
{
    for (const std::int32_t stream : SlotOrder)
        CloseStream(stream);
}

void EndPoint::ReopenStreams()
{
    MediaSession session;
    const bool known = RefreshSession() && CopySession(session);
    for (const std::int32_t stream : SlotOrder) {
        ctl::ScopedLock guard(slots_[stream].lock);
        CloseStream(stream);
        if (known && MediumOn(stream))
            OpenStreamWith(session, stream);
    }
}

void EndPoint::OpenDataStream()
{
    MediaSession session;
    const bool known = RefreshSession() && CopySession(session);
    ctl::ScopedLock guard(slots_[eCTData].lock);
    CloseStream(eCTData);
    if (known && data_)
        OpenStreamWith(session, eCTData);
}

bool EndPoint::IsStreamOpen(std::int32_t stream)
{
    if (stream < eCTVoiceIn || stream > eCTData)
        return false;
    ctl::ScopedLock guard(slots_[stream].lock);
    return slots_[stream].stream != nullptr;
}

void EndPoint::OnStreamClosed(std::int32_t stream, MediaServerDataConnection* connection)
{
    if (stream >= eCTVoiceIn && stream <= eCTData) {
        Slot& slot = slots_[stream];
        ctl::ScopedLock guard(slot.lock);
        // A stream replaced by a reopen leaves its successor in the slot.
        if (slot.stream == connection)
            slot.stream = nullptr;
    }
    std::lock_guard<std::mutex> guard(liveLock_);
    --live_;
    liveChanged_.notify_all();
}

bool EndPoint::OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel)
{
    const std::int32_t stream = StreamOf(channel);
    if (stream == 0)
        return true;
    // A cleared call that still opens its channels opens no stream: the
    // streams are the session's now served. The check and the opening hold
    // the stream's slot, which the clearing takes to close the streams after
    // it marked the call cleared: a stream opened for the call before the
    // mark is closed there, none is opened after it.
    ctl::ScopedLock slot(slots_[stream].lock);
    if (IsCleared(connection))
        return true;
    Log(ChannelLog[stream].opened, this);
    switch (stream) {
    case eCTVoiceIn: {
        std::lock_guard<std::mutex> guard(transmitAudio_.lock);
        transmitAudio_.channel = &channel;
        break;
    }
    case eCTVideoIn: {
        std::lock_guard<std::mutex> guard(transmitVideo_.lock);
        transmitVideo_.channel = &channel;
        break;
    }
    default: break;
    }
    OpenStream(stream);
    return true;
}

void EndPoint::OnLogicalChannelClosed(h323::H323Connection& connection, h323::H323Channel& channel)
{
    const std::int32_t stream = StreamOf(channel);
    if (stream == 0)
        return;
    const bool cleared = IsCleared(connection);
    Log(ChannelLog[stream].closed, this);
    // Forgetting a transmit channel waits for a packet being written into it,
    // so none is written once the channel has closed.
    switch (stream) {
    case eCTVoiceIn: {
        std::lock_guard<std::mutex> guard(transmitAudio_.lock);
        if (transmitAudio_.channel == &channel)
            transmitAudio_.channel = nullptr;
        break;
    }
    case eCTVideoIn: {
        std::lock_guard<std::mutex> guard(transmitVideo_.lock);
        if (transmitVideo_.channel == &channel)
            transmitVideo_.channel = nullptr;
        break;
    }
    default: break;
    }
    // The stream in the slot is the session's now served, not the cleared
    // call's: the reset closed that one.
    if (!cleared)
        CloseStream(stream);
}

void EndPoint::OnCallEstablished(h323::H323Connection&, const ctl::String& token)
{
    if (owner_)
        owner_->OnCallEstablished(token);
}

void EndPoint::OnCallFinished(h323::H323Connection&, const ctl::String& token)
{
    if (owner_)
        owner_->OnCallFinished(token);
    // After the exchange has taken the end: a reset that ran meanwhile may
    // have cleared the call again, and no token is left behind for a later
    // call that is given the same.
    std::lock_guard<std::mutex> guard(clearedLock_);
    std::erase(cleared_, token);
}

void EndPoint::Forward(std::int32_t stream, const rtp::RTPFrame& frame, bool more)
{
    Slot& slot = slots_[stream];
    ctl::ScopedLock guard(slot.lock);
    if (slot.stream)
        slot.stream->SendPacket(frame.bytes, frame.PacketSize(), more);
}

void EndPoint::SendHeld(std::int32_t stream)
{
    Slot& slot = slots_[stream];
    ctl::ScopedLock guard(slot.lock);
    if (slot.stream)
        slot.stream->SendHeld();
}

void EndPoint::OnVoicePacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame)
{
    if (!IsCleared(connection))
        Forward(eCTVoiceOut, frame, channel.MorePacketsFollow());
}

void EndPoint::OnVideoPacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame)
{
    if (!IsCleared(connection))
        Forward(eCTVideoOut, frame, channel.MorePacketsFollow());
}

void EndPoint::OnReceivePause(h323::H323Connection&, h323::H323Channel& channel)
{
    switch (channel.GetCapability().GetMainType()) {
    case h323::H323Capability::e_Audio: SendHeld(eCTVoiceOut); break;
    case h323::H323Capability::e_Video: SendHeld(eCTVideoOut); break;
    default: break;
    }
}

void EndPoint::SendVoiceToClient(rtp::RTPFrame& frame)
{
    std::lock_guard<std::mutex> guard(transmitAudio_.lock);
    if (transmitAudio_.channel)
        SendVoicePacket(*transmitAudio_.channel, frame);
}

void EndPoint::SendVideoToClient(rtp::RTPFrame& frame)
{
    std::lock_guard<std::mutex> guard(transmitVideo_.lock);
    if (transmitVideo_.channel)
        SendVideoPacket(*transmitVideo_.channel, frame);
}

// The packets of one read of stream 1 or 3, written under one hold of the
// channel's lock and sent together.
void EndPoint::SendToClient(std::int32_t stream, rtp::RTPFrame* const* frames, std::size_t count)
{
    const bool voice = stream == eCTVoiceIn;
    auto& transmit = voice ? transmitAudio_ : transmitVideo_;
    std::lock_guard<std::mutex> guard(transmit.lock);
    if (!transmit.channel)
        return;
    if (voice)
        SendVoicePackets(*transmit.channel, frames, count);
    else
        SendVideoPackets(*transmit.channel, frames, count);
}
