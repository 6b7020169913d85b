#pragma once

#include "corvex/servers/web/WebAccessCenter.h"
#include "corvex/shell/ShellWebAccess.h"

// The web-access centre as the shell's web access: the shell starts and stops
// it and hands it its page requests; the answers come back to that shell.
//
//     ShellWebAccessCenter web(shell);
//     shell.SetWebAccess(&web);   // before shell.Start
class ShellWebAccessCenter : public corvex::ShellWebAccess {
public:
    explicit ShellWebAccessCenter(corvex::CorvexShell& shell) : shell_(shell) {}

    bool Start() override { return center_.Start(&shell_); }
    void Stop() override { center_.Stop(); }
    void FindGatekeeper(const ctl::String& site, ctl::XMLDocument* request) override
    {
        center_.FindGatekeeper(site, request);
    }
    void GetPublicAddressBook(std::int32_t siteId, ctl::XMLDocument* request) override
    {
        center_.GetPublicAddressBook(siteId, request);
    }
    void GetAgents(std::int32_t siteId, ctl::XMLDocument* request) override { center_.GetAgents(siteId, request); }
    void PostMessage(const ctl::GlobalUniqueId& recipient, const ctl::GlobalUniqueId& sender,
                     const ctl::String& subject, const ctl::String& body, ctl::XMLDocument* request) override
    {
        center_.PostMessage(recipient, sender, subject, body, request);
    }
    void GetInboxMessages(const ctl::GlobalUniqueId& user, double lastRefresh, ctl::XMLDocument* request) override
    {
        center_.GetInboxMessages(user, lastRefresh, request);
    }

    WebAccessCenter& Center() { return center_; }

private:
    corvex::CorvexShell& shell_;
    WebAccessCenter center_;
};
