#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

class MediaCenter;
class MediaExchange;
class MediaServerControlConnection;
struct ControlLink;

// What is known of a conference's media session: where the media server is
// (from the queue server's JoinConference) and the streams' ports and keys
// (from the media server's SessionRS).
struct MediaSession {
    ctl::String host;
    bool throughTunnel = false;
    bool streamTunnel = false;
    std::uint32_t tunnel = 0;
    std::uint32_t port = 0;
    std::uint32_t tunnelPort = 0;
    std::uint32_t voiceIn = 0, voiceInTunnel = 0, videoIn = 0, videoInTunnel = 0;
    std::uint32_t voiceOut = 0, voiceOutTunnel = 0, videoOut = 0, videoOutTunnel = 0;
    std::uint32_t data = 0, dataTunnel = 0;
    bool crypt = false;
    ctl::GlobalUniqueId conferenceId{};
    ctl::GlobalUniqueId sessionId{};
    ctl::String voiceInKey, voiceOutKey, videoInKey, videoOutKey, dataKey;
    bool voice = false;
    bool video = false;
    bool dataEnabled = false;
};

// One conference's media control: the session record, the JX control
// connection to the media server, and the road of the sharing requests to it.
// It reports the join's outcome to its media centre once per Connect: the
// first result after a Connect is passed on, later ones are dropped, so the
// queue server hears one answer whatever fails after the first.
//
// Locks: the control's own lock guards the connection pointer; the
// connection's calls into the control run under the connection's link lock,
// which is always taken before the control's lock, never after it; the
// exchange's lock is never taken under the control's lock.
class MediaControl {
public:
    // Request ids of the sharing requests and their answers.
    enum Rid : std::int32_t {
        RidGlimraStart = 100,
        RidGlimraStartAnswer = 101,
        RidGlimraStop = 102,
        RidGlimraStopAnswer = 103,
        RidGlimraInvitation = 104,
        RidGlimraJoin = 105,
        RidGlimraInvite = 106,
        RidGlimraParams = 107,
        RidGlimraParamsChanged = 108,
    };
    // Join result of a media server that could not be reached, or that ended
    // the session before granting it.
    static constexpr std::int32_t Unreachable = 10;

    // Serves the exchange given (the process's one by default) from now on.
    explicit MediaControl(MediaCenter* owner, MediaExchange* exchange = nullptr);
    MediaControl(const MediaControl&) = delete;
    MediaControl& operator=(const MediaControl&) = delete;
    // Detaches first (see Detach).
    virtual ~MediaControl();

    // Ends the control connection and stops application sharing; the call
    // to the conferencing application has ended, so a joined conference is
    // reported lost.
    virtual void Close(std::int32_t code);
    // The join's outcome (0: the media is up), for the centre.
    virtual void ReportJoinResult(std::int32_t code, const ctl::GlobalUniqueId& conference);

    // Records the session's server and opens the control connection to it:
    // through tunnel channel `tunnel` to tunnelPort, else directly to port.
    // A control that a hold or a transfer detached from its exchange serves
    // it again from here on, so that the session's call reaches it.
    void Connect(const ctl::String& conferencingHost, const ctl::String& host, bool throughTunnel,
                 std::uint32_t tunnel, std::uint32_t port, std::uint32_t tunnelPort,
                 const ctl::GlobalUniqueId& conference, bool voice, bool video, bool data, bool streamTunnel);
    // Takes the request document: queued to the control connection, or
    // answered "not connected" at once (start and stop), or freed.
    void SendRequest(ctl::XMLDocument* request);
    // Takes an answer of the media server to the centre.
    void Notify(ctl::XMLDocument* answer);
    // Stops sharing, closes the control connection and resets the exchange;
    // with detach the exchange is let go of as well.
    void Disconnect(bool detach);
    // Lets go of the connection, the exchange and the sharing glue; returns
    // once none of them can call this control any more. Nothing reaches the
    // centre afterwards.
    void Detach();

    // The control connection's note that it has closed by itself (one the
    // control let go of says nothing): a join not answered yet fails, and a
    // confirmed one loses the conference.
    void ConnectionClosed(MediaServerControlConnection* connection);

    // Written by the control connection's worker before the exchange is told
    // of the session, read by the exchange and the relay after that.
    MediaSession& Session() { return session_; }
    const ctl::String& ConferencingHost() const { return conferencingHost_; }
    MediaExchange* Exchange() { return exchange_; }
    // Whether the join of the session now running still waits for its outcome.
    bool JoinPending() const { return joinPending_; }

private:
    // Forgets the connection and its link under the lock, then unlinks it and
    // queues its disconnect unless it has closed already.
    void ReleaseConnection();

    ctl::CriticalSection lock_;
    MediaServerControlConnection* connection_ = nullptr;
    std::shared_ptr<ControlLink> link_;
    MediaSession session_;
    std::atomic<MediaExchange*> exchange_;
    // The exchange the control was built for.
    MediaExchange* const home_;
    MediaCenter* owner_;
    ctl::String conferencingHost_;
    std::atomic<bool> joinPending_ = false;
    // The join of the session now running was confirmed: a close that the
    // control did not ask for loses a conference in progress.
    std::atomic<bool> joined_ = false;
    std::atomic<bool> detached_ = false;
};
