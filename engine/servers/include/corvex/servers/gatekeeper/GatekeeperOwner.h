#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

// What a gatekeeper registration reads from and writes into the home connection
// that runs it. The registration writes the owner's fields from its worker
// thread before it calls OnRegistered or OnResult; the owner reads them only
// after that call.
class GatekeeperOwner {
public:
    virtual ~GatekeeperOwner() = default;

    // The sign-in document: it holds UID and PWD (the 36-byte password digest)
    // and receives the user's profile. Null when the owner has none.
    virtual ctl::XMLDocument* GetPropertyDocument() = 0;
    // SITE.ID of the site's web answer.
    virtual std::int32_t GetSiteId() = 0;

    virtual void SetQueueServer(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port,
                                std::uint16_t tunnelPort) = 0;
    virtual void SetTicket(const ctl::GlobalUniqueId& ticket) = 0;
    virtual void SetUserId(const ctl::GlobalUniqueId& userId) = 0;
    virtual void SetUserType(std::uint16_t userType) = 0;
    virtual void SetAvailableVersion(const ctl::String& version) = 0;

    // The registration succeeded.
    virtual void OnRegistered() = 0;
    // The registration ended otherwise: 4 failed, 7 the client is too old.
    virtual void OnResult(std::int32_t state) = 0;
};
