#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/media/MediaControl.h"

namespace ctl {
class XMLDocument;
}

// The media side of one home connection: it opens a conference's session with
// the media server the queue server names, and reports later whether the
// session came up; the media server's sharing answers come back through it.
class MediaCenter {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // The conference's media session is up (failed false) or has failed.
        virtual void OnMediaResult(bool failed, const ctl::GlobalUniqueId& conferenceId) = 0;
        // An answer or event of the media server's sharing; takes the document.
        virtual void OnGlimraAnswer(ctl::XMLDocument* answer) = 0;
        // A joined conference lost its media without the engine ending them:
        // the media server's control connection closed, or the call to the
        // conferencing application ended by itself.
        virtual void OnMediaLost(const ctl::GlobalUniqueId&) {}
    };

    // Where a conference's media server is, as the queue server's
    // JoinConference names it: the control port, and the tunnel channel with
    // the port of the tunnel that carries it.
    struct MediaServer {
        ctl::GlobalUniqueId conferenceId{};
        ctl::String host;
        std::uint16_t controlPort = 0;
        std::uint16_t controlPortTunnel = 0;
        std::uint16_t tunnelPort = 0;
    };

    explicit MediaCenter(Owner& owner, MediaExchange* exchange = nullptr);
    MediaCenter(const MediaCenter&) = delete;
    MediaCenter& operator=(const MediaCenter&) = delete;
    virtual ~MediaCenter();

    // Starts the conference's session with the media server the message
    // names; `host` is the conferencing host (empty: this computer), `tunnel`
    // whether the streams go through the tunnel.
    void Connect(const MediaServer& server, const ctl::String& host, bool tunnel, bool voice, bool video, bool data);
    // Ends the conference's session; detach also lets go of the media exchange.
    // The conference id is not needed: one centre carries one session.
    void Disconnect(const ctl::GlobalUniqueId& conferenceId, bool detach);
    // Stops every call into the owner; the owner calls it before it goes.
    void Detach() { control_.Detach(); }

    void ReportJoinResult(std::int32_t code, const ctl::GlobalUniqueId& conferenceId);
    void ReportLost(const ctl::GlobalUniqueId& conferenceId) { owner_.OnMediaLost(conferenceId); }
    void Notify(ctl::XMLDocument* answer);

    MediaControl& Control() { return control_; }

private:
    Owner& owner_;
    MediaControl control_;
};
