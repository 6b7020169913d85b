#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

// The directory pages as the shell asks for them. Each request operation takes
// the request document and comes back, on the web worker, through the shell's
// web answers (OnSiteData, OnPublicAddressBook, ...).
class ShellWebAccess {
public:
    virtual ~ShellWebAccess() = default;

    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void FindGatekeeper(const ctl::String& site, ctl::XMLDocument* request) = 0;
    virtual void GetPublicAddressBook(std::int32_t siteId, ctl::XMLDocument* request) = 0;
    virtual void GetAgents(std::int32_t siteId, ctl::XMLDocument* request) = 0;
    virtual void PostMessage(const ctl::GlobalUniqueId& recipient, const ctl::GlobalUniqueId& sender,
                             const ctl::String& subject, const ctl::String& body, ctl::XMLDocument* request) = 0;
    virtual void GetInboxMessages(const ctl::GlobalUniqueId& user, double lastRefresh, ctl::XMLDocument* request) = 0;
};

}  // namespace corvex
