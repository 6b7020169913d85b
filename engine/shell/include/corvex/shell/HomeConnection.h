#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/interfaces/IHomeConnection_adaptor.h"
#include "corvex/shell/HeldObject.h"
#include "corvex/shell/SecuredOptions.h"
#include "corvex/shell/Status.h"

namespace corvex {

class Corvex;
class EngineModule;

// A root object's home connection as its client sees it: sign-in, sign-out and
// password change turned into request documents for the shell, the client's
// ready and busy flags, and the Status that the sign-in answers fill. The
// protocol work is the engine's home connection, which gets these documents
// from the shell.
class HomeConnection final : public HeldObject<com::velmora::CorvexAPI::IHomeConnection_adaptor> {
public:
    // The connection id comes from the module's id counter.
    HomeConnection(platform::automation::Server& server, EngineModule& module, Corvex* owner);
    ~HomeConnection() override;
    // The root object goes before this object when a client still holds it.
    void DetachOwner() { owner_ = nullptr; }

    std::uint32_t ConnectionId() const { return connectionId_; }
    corvex::Status& GetStatus() { return *status_; }
    // The owner's CX.ID; 0 without an owner.
    std::uint32_t GetClientId() const;
    bool IsGlimraControlAllowed() const;

    // The answer to a sign-in: a success stores the credential the sign-in was
    // made with, when the client asked to remember it; any answer ends the
    // wait for it.
    void OnSignInAnswer(bool succeeded);
    void ReleasePasswordOptions() { passwordOptions_.Reset(); }
    // A sign-in answer that reports a password change: stores the new password
    // when the kept options ask to remember it, then lets them go.
    void CompletePasswordChange(bool success);
    // The owner reloads its per-user settings.
    void ReloadSettings();
    void ReloadGlimraBandwidth(const ctl::GlobalUniqueId& userId) { status_->ReloadGlimraBandwidth(userId); }
    void SendUserDataUpdate(std::uint32_t clientId) { status_->SendUserDataUpdate(clientId, connectionId_); }

private:
    HomeConnection(platform::automation::Server& server, EngineModule& module, Corvex* owner,
                   std::uint32_t connectionId);
    // A request document with CX.ID and CON.ID.
    ctl::XMLDocument* NewRequest() const;

    // IHomeConnection
    sdbus::ObjectPath Status() override;
    bool LogIn(const sdbus::ObjectPath& pOptions) override;
    void LogOut() override;
    bool UIReady() override { return uiReady_; }
    void UIReady(const bool& value) override;
    bool Busy() override { return busy_; }
    void Busy(const bool& value) override;
    void ChangePassword(const sdbus::ObjectPath& pOptions) override;

    EngineModule& module_;
    std::uint32_t connectionId_;
    Corvex* owner_;
    bool uiReady_ = false;
    bool busy_ = false;
    Counted<corvex::Status> status_;
    Counted<SecuredOptions> passwordOptions_;
    // The credential of the sign-in under way, stored once it succeeds.
    struct Credential {
        ctl::String userId;
        ctl::String site;
        ctl::String userName;
        ctl::MemoryBuffer digest;
    };
    bool credentialPending_ = false;
    Credential credential_;
};

}  // namespace corvex
