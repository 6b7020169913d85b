#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

// The signed-in home connection as the shell sees it: what the shell compares
// and reads, and the routes it hands request documents to. The home connection
// implements it; each route takes the document and answers its own refusals.
class ShellConnection {
public:
    // The home connection's operations that take a request document.
    enum class Route {
        ChangePassword,
        ForwardToCenter,    // to the queuing and switching centre
        CenterRequest,      // the centre's SendRequest
        SendStatus,
        ForwardCallUser,
        ForwardAccept,
        ForwardLineRequest,
        ForwardWrapup,
        ForwardTransfer,
        SendRequest,
        StartGlimra,
        GlimraStopRequest,
        JoinGlimra,
        MediaRequest,       // the media-server control's SendRequest
        ChangeGlimraParams,
        ForgetConference,   // the centre's ForgetConference
    };

    virtual ~ShellConnection() = default;

    virtual std::uint32_t ConnectionId() const = 0;
    virtual std::int32_t SiteId() const = 0;
    virtual ctl::GlobalUniqueId UserId() const = 0;

    virtual void Take(Route route, ctl::XMLDocument* request) = 0;
    // A result code of the connection's own (11: a request it could not read).
    virtual void OnResult(std::int32_t result) = 0;
    virtual void SetUIReady(bool ready) = 0;
    virtual void SetBusy(bool busy) = 0;

    // The site lookup's answer for a new sign-in, then its start; the connection
    // owns the request document from then on.
    virtual void LogIn(const ctl::String& gatekeeper, std::uint16_t port, std::uint16_t tunnel, std::int32_t siteId,
                       ctl::XMLDocument* request) = 0;
    // Ends the connection; run on the shell worker before it is deleted.
    virtual void Stop() = 0;
};

}  // namespace corvex
