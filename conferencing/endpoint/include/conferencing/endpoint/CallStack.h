#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "conferencing/endpoint/ListenAddress.h"
#include "h323/H323CallListener.h"
#include "h323/H323EndPoint.h"

namespace conferencing::local {

// What the call stack tells its owner, from the stack's threads. Calls and
// channels are numbered by the stack, from 1, never twice in one stack.
class CallStackEvents {
public:
    enum class CallEnd {
        Canceled,  // the caller gave up while the call rang
        Rejected,  // this side refused it
        Ended,     // an answered call ended
    };
    struct Channel {
        int id = 0;
        bool video = false;
        bool incoming = false;
        // False when the media side has nothing to carry it with (no
        // microphone, no speaker).
        bool carrying = true;
    };

    // A call arrived from the host address and rings until Answer.
    virtual void OnRinging(int call, const std::string& address) = 0;
    virtual void OnEstablished(int call) = 0;
    virtual void OnChannelOpened(int call, const Channel& channel) = 0;
    virtual void OnChannelClosed(int call, const Channel& channel) = 0;
    virtual void OnCallEnded(int call, CallEnd how) = 0;

protected:
    ~CallStackEvents() = default;
};

// What the receiver of a picture asks of its sender over H.245.
struct VideoRequest {
    enum class Kind {
        FastUpdate,  // a whole picture next
        TradeOff,    // a balance of frame rate and picture quality
    };
    Kind kind = Kind::FastUpdate;
    // TradeOff: 0 (the sharpest pictures) to 31 (the most pictures a second).
    int value = 0;
};

// The media side of the stack's channels: what arrives on a receive channel,
// and the transmit channels it may send on. Called from the stack's threads,
// perhaps under a connection's lock: nothing here waits for a thread that
// sends through the stack.
class ChannelMedia {
public:
    // False when the channel will carry nothing (its device is missing).
    virtual bool OnChannelStarted(int call, const CallStackEvents::Channel& channel) = 0;
    virtual void OnChannelStopped(int call, const CallStackEvents::Channel& channel) = 0;
    virtual void OnPacket(int call, const CallStackEvents::Channel& channel, const std::uint8_t* packet,
                          std::size_t size) = 0;
    // The peer asks something of the video this side sends it.
    virtual void OnVideoRequest(int call, const VideoRequest& request) = 0;

protected:
    ~ChannelMedia() = default;
};

// The local conferencing application's H.323 endpoint on the project's call
// stack: it listens where the engine calls, offers the relay's codecs
// (G.723.1 for voice, H.263 for video), lets every call ring until its owner
// answers, and tells of the calls and channels.
class CallStack : public h323::H323EndPoint {
public:
    explicit CallStack(CallStackEvents& events, ChannelMedia* media = nullptr);
    ~CallStack() override;
    CallStack(const CallStack&) = delete;
    CallStack& operator=(const CallStack&) = delete;

    // Starts listening; false when the address cannot be listened on.
    bool Listen(const ListenAddress& address);
    // The port listened on; 0 when not listening.
    std::uint32_t Port() const;
    // Ends every call and stops listening, waiting for the stack's threads; no
    // event is told after it returns. Closing twice is harmless.
    void Close();

    enum class Answered {
        NotRinging,  // no such call, or it was answered before
        Answered,
        Gone,  // it rang, but its connection went before the answer
    };
    // Answers a ringing call; claimed runs once the call is taken as
    // answered, before the answer goes (nothing it starts can come first).
    Answered Answer(int call, bool accept, const std::function<void()>& claimed = {});
    // Writes one RTP packet (header and payload) on the call's transmit
    // channel of the medium; false when there is none.
    bool Send(int call, bool video, const std::uint8_t* packet, std::size_t size);
    // Asks the peer about the video it sends on the call's receive channel;
    // false when there is none.
    bool AskForVideo(int call, const VideoRequest& request);

    h323::H323Connection* CreateConnection(std::uint32_t callReference, void* userData, h323::H323Transport* transport,
                                           h323::H323SignalPDU* setup) override;
    h323::AnswerCallResponse OnAnswerCall(h323::H323Connection& connection, const ctl::String& callerName,
                                          const h323::H323SignalPDU& setup, h323::H323SignalPDU& connect) override;
    void OnCallEstablished(h323::H323Connection& connection, const ctl::String& token) override;
    void OnCallFinished(h323::H323Connection& connection, const ctl::String& token) override;
    bool OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel) override;
    void OnLogicalChannelClosed(h323::H323Connection& connection, h323::H323Channel& channel) override;
    void OnVoicePacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;
    void OnVideoPacket(h323::H323Connection& connection, h323::H323Channel& channel, rtp::RTPFrame& frame) override;

private:
    class Connection;
    friend class Connection;
    enum class Phase { Ringing, Accepted, Rejected };
    struct CallRecord {
        ctl::String token;
        Phase phase = Phase::Ringing;
        std::map<const h323::H323Channel*, CallStackEvents::Channel> channels;
    };

    // The call's connection, locked; null when the call is gone.
    h323::H323Connection* LockCall(int call);
    // The call of the connection, or 0; under lock_.
    int CallOf(const h323::H323Connection& connection) const;
    void Packet(h323::H323Connection& connection, h323::H323Channel& channel, const rtp::RTPFrame& frame);
    // The peer's request about the video the connection sends.
    void VideoRequested(const h323::H323Connection& connection, const VideoRequest& request);

    CallStackEvents& events_;
    ChannelMedia* media_;
    mutable std::mutex lock_;
    std::map<int, CallRecord> calls_;
    int nextCall_ = 1;
    int nextChannel_ = 1;
    std::unique_ptr<h323::H323CallListener> listener_;
    bool closed_ = false;
};

}  // namespace conferencing::local
