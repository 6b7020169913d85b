#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ctl/CriticalSection.h"
#include "h323/H323EndPoint.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaServerDataConnection.h"
#include "corvex/media/RelayEndPoint.h"

// The engine's H.323 endpoint: it calls the local conferencing application
// with the conference's capabilities and relays RTP between each logical
// channel of the call and the media-server stream it is bound to (the audio
// channel it transmits to stream 1, the one it receives to stream 2, video to
// 3 and 4), and it opens the data stream (5) of application sharing.
//
// Locks: each stream slot has a recursive lock of its own, held while its
// stream is made, connected, closed or sent on. The endpoint keeps its own
// copy of the session record, taken from the media control while the exchange
// tells it of a session (under the exchange's lock), so that the H.323
// threads opening streams never take the exchange's lock, which is held while
// calls are placed and cleared. Each transmit
// channel has a lock held while a packet of the media server is written into
// it and while the channel is forgotten at its close; neither lock is held
// while an H.323 lock is taken, so no order between them arises.
class EndPoint : public h323::H323EndPoint, public RelayEndPoint, public MediaStreamOwner {
public:
    EndPoint();
    // Ends the calls, closes every stream and returns once none can call the
    // endpoint any more.
    ~EndPoint() override;

    // RelayEndPoint.
    void SetMediaParameters(MediaExchange* owner, std::uint32_t capabilities, const ctl::String& name, bool voice,
                            bool video, bool data) override;
    bool MakeCall(const ctl::String& host, ctl::String& token) override;
    void ClearCall(const ctl::String& token) override;
    using h323::H323EndPoint::ClearCall;
    void OpenDataStream() override;
    void ReopenStreams() override;
    void CloseAllStreams() override;

    // Opens the stream of the number (1 to 5) with the session's port and key;
    // false without an owner, for another number, or when the session has
    // keys and the stream's key does not import.
    bool OpenStream(std::int32_t stream);

    // MediaStreamOwner: packets of streams 1 and 3, and the streams' closes.
    void SendVoiceToClient(rtp::RTPFrame& frame) override;
    void SendVideoToClient(rtp::RTPFrame& frame) override;
    void SendToClient(std::int32_t stream, rtp::RTPFrame* const* frames, std::size_t count) override;
    void OnStreamClosed(std::int32_t stream, MediaServerDataConnection* connection) override;
    void OnVoiceInClosed(MediaServerDataConnection* connection) { OnStreamClosed(eCTVoiceIn, connection); }
    void OnVoiceOutClosed(MediaServerDataConnection* connection) { OnStreamClosed(eCTVoiceOut, connection); }
    void OnVideoInClosed(MediaServerDataConnection* connection) { OnStreamClosed(eCTVideoIn, connection); }
    void OnVideoOutClosed(MediaServerDataConnection* connection) { OnStreamClosed(eCTVideoOut, connection); }
    void OnDataClosed(MediaServerDataConnection* connection) { OnStreamClosed(eCTData, connection); }

    // H.323 hooks.
    void OnCallFinished(h323::H323Connection& connection, const ctl::String& token) override;
    void OnLogicalChannelClosed(h323::H323Connection& connection, h323::H323Channel& channel) override;
    void OnCallEstablished(h323::H323Connection& connection, const ctl::String& token) override;
    bool OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel) override;
    void OnVoicePacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;
    void OnVideoPacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;
    // A receive channel's packets that arrived together have all been handed
    // over: what its stream held back of them is written now.
    void OnReceivePause(h323::H323Connection& connection, h323::H323Channel& channel) override;

    // Whether the stream's slot holds a stream now.
    bool IsStreamOpen(std::int32_t stream);

private:
    struct Slot {
        ctl::CriticalSection lock;
        MediaServerDataConnection* stream = nullptr;
    };
    // A transmit channel of the call and the lock of its use.
    struct Transmit {
        std::mutex lock;
        h323::H323Channel* channel = nullptr;
    };
    // Whether the connection's call was cleared by the exchange and has not
    // ended yet: what it still does (channels, packets) belongs to no session.
    bool IsCleared(const h323::H323Connection& connection);
    // Takes the session record from the owner's media control anew; false
    // without one. Called while the exchange tells of a session.
    bool RefreshSession();
    // The copy taken last; false before any.
    bool CopySession(MediaSession& session);
    bool OpenStreamWith(const MediaSession& session, std::int32_t stream);
    // Under the slot's lock: closes the stream it holds and empties it.
    void CloseStream(std::int32_t stream);
    // The packet goes onto the stream; with `more`, the stream may hold its
    // frame back until the last packet of those that arrived together.
    void Forward(std::int32_t stream, const rtp::RTPFrame& frame, bool more);
    // Writes what the stream holds back.
    void SendHeld(std::int32_t stream);
    bool MediumOn(std::int32_t stream) const;

    Transmit transmitAudio_;
    Transmit transmitVideo_;
    // By stream number; slot 0 is unused.
    Slot slots_[6];
    MediaExchange* owner_ = nullptr;
    std::mutex sessionLock_;
    MediaSession session_;
    bool sessionKnown_ = false;
    bool voice_ = false;
    bool video_ = false;
    bool data_ = false;
    // Tokens of the calls cleared and not yet ended.
    std::mutex clearedLock_;
    std::vector<ctl::String> cleared_;
    // Streams made and not yet closed back to the endpoint.
    std::mutex liveLock_;
    std::condition_variable liveChanged_;
    std::size_t live_ = 0;
};
