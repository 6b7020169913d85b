#pragma once

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

#include <cstdint>

// The media side of one home connection: it opens a conference's session with
// the media server and reports, later, whether the session came up.
//
// This engine has no media relay yet: every session fails, reported to the
// owner as soon as it is asked for, so that the queue server hears a join
// rejection instead of waiting for a confirmation that never comes.
class MediaCenter {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // The conference's media session is up (failed false) or has failed.
        virtual void OnMediaResult(bool failed, const ctl::GlobalUniqueId& conferenceId) = 0;
    };

    // Where a conference's media server is, as the queue server's
    // JoinConference names it.
    struct MediaServer {
        ctl::GlobalUniqueId conferenceId{};
        ctl::String host;
        std::uint16_t controlPort = 0;
        std::uint16_t controlPortTunnel = 0;
        std::uint16_t tunnelPort = 0;
    };

    explicit MediaCenter(Owner& owner) : owner_(owner) {}
    MediaCenter(const MediaCenter&) = delete;
    MediaCenter& operator=(const MediaCenter&) = delete;

    // Starts the conference's session with the media server the message names.
    void Connect(const MediaServer& server, const ctl::String& host, bool tunnel, bool voice, bool video,
                 bool data);
    // Ends the conference's session; detach also lets go of the media exchange.
    void Disconnect(const ctl::GlobalUniqueId& conferenceId, bool detach);

private:
    Owner& owner_;
};
