#pragma once

#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/interfaces/IStatus_adaptor.h"
#include "corvex/shell/CommunicationCenter.h"
#include "corvex/shell/ContactCenter.h"
#include "corvex/shell/HeldObject.h"
#include "corvex/shell/UserData.h"

namespace corvex {

class EngineModule;
class HomeConnection;

// The state that a sign-in answer brings: gatekeeper and site, the signed-in
// flag, the contact-center and communication-center objects, the signed-in
// user's profile and the user's application-sharing bandwidth. It lives as long
// as its home connection, or longer while a client holds it; its sub-objects
// live as long as it does.
class Status final : public HeldObject<com::velmora::CorvexAPI::IStatus_adaptor> {
public:
    Status(platform::automation::Server& server, EngineModule& module, HomeConnection* home);
    ~Status() override;
    void DetachHome() { home_ = nullptr; }

    corvex::ContactCenter& Contact() { return *contactCenter_; }
    corvex::CommunicationCenter& Communication() { return *communicationCenter_; }
    UserData& SignedInUser() { return *user_; }

    void SetGatekeeper(const ctl::String& gatekeeper) { gatekeeper_ = gatekeeper; }
    void SetSiteName(const ctl::String& siteName) { siteName_ = siteName; }
    void SetLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }
    // The sign-in answer's profile, then the bandwidth of that user.
    void SetUserData(const UserData::Profile& profile);
    // GlimraBandwidth := the user's ApplicationData row; unchanged when it cannot be read.
    void ReloadGlimraBandwidth(const ctl::GlobalUniqueId& userId);
    std::int32_t HeldGlimraBandwidth() const { return glimraBandwidth_; }

    // Availability requests; the other center's availability goes along, false
    // when the user is not its member. Nothing is sent without a home connection.
    void ChangeContactCenterAvailability(bool available);
    void ChangeCommunicationCenterAvailability(bool available);
    // Sends the changes of the signed-in user's profile, when there are any.
    void SendUserDataUpdate(std::uint32_t clientId, std::uint32_t connectionId);

private:
    void SendAvailability(bool contactCenter, bool communicationCenter);

    // IStatus
    std::string Gatekeeper() override { return gatekeeper_; }
    std::string SiteName() override { return siteName_; }
    sdbus::ObjectPath ContactCenter() override;
    sdbus::ObjectPath CommunicationCenter() override;
    bool LoggedIn() override { return loggedIn_; }
    sdbus::ObjectPath User() override;
    // Not measured: reads 0.
    std::int32_t EstimatedBandwidth() override { return 0; }
    std::int32_t GlimraBandwidth() override { return glimraBandwidth_; }
    void GlimraBandwidth(const std::int32_t& value) override;

    EngineModule& module_;
    Counted<corvex::ContactCenter> contactCenter_;
    Counted<corvex::CommunicationCenter> communicationCenter_;
    Counted<UserData> user_;
    HomeConnection* home_;
    ctl::String gatekeeper_;
    ctl::String siteName_;
    bool loggedIn_ = false;
    std::int32_t glimraBandwidth_ = 0;
};

}  // namespace corvex
