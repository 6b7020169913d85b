#pragma once

#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/interfaces/IApplicationSharing_adaptor.h"
#include "corvex/shell/HeldObject.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class Cache;
class EngineModule;
class Recordset;

// Opens the ApplicationData row of a user (the cache makes one with the
// defaults when there is none); false when no row can be read.
bool OpenUserSettings(Cache& cache, const ctl::GlobalUniqueId& userId, Recordset& row);

// Application sharing status values.
enum EGlimraStatus : std::int32_t {
    ASUnknown = 0,
    ASNotActive = 1,
    ASCapturing = 2,
    ASCapturingAllowControl = 3,
    ASDisplaying = 4,
    ASDisplayingAllowControl = 5,
};

// The client's handle on sharing a window or the desktop in a conference: it
// asks the media side through the shell to start, stop, invite or join, grants
// or withdraws the viewers' control, and keeps the sharing status, bandwidth
// and screen name that the answers and notices set.
class ApplicationSharing final : public HeldObject<com::velmora::CorvexAPI::IApplicationSharing_adaptor> {
public:
    // What the sharing object needs of the conference manager that owns it.
    class Manager {
    public:
        // CX.ID and CON.ID of the requests.
        virtual void GetIds(std::uint32_t& clientId, std::uint32_t& connectionId) = 0;
        // The signed-in user's id.
        virtual void CopyUserId(ctl::GlobalUniqueId& userId) = 0;

    protected:
        ~Manager() = default;
    };

    // Returned without a reference: the manager takes its own.
    ApplicationSharing(platform::automation::Server& server, EngineModule& module, Manager* manager);
    // The manager goes before this object when a client still holds it.
    void DetachManager() { manager_ = nullptr; }

    std::int32_t GetStatus() const { return status_; }
    void SetGlimraStatus(std::int32_t status) { status_ = status; }
    // A parameter notice of the media side: the control flag moves a displaying
    // status; bandwidth and screen name are taken in every status.
    void SetGlimraDisplayParams(bool allowControl, std::int32_t bandwidth, const ctl::String& screenName);
    bool IsGlimraControlAllowed() const;
    // Bandwidth := the user's ApplicationData row; unchanged when it cannot be read.
    void ReloadGlimraBandwidth(const ctl::GlobalUniqueId& userId);

private:
    // A request document with the manager's ids.
    ctl::XMLDocument* NewRequest();

    // IApplicationSharing
    void Start() override;
    void Stop() override;
    void Invite() override;
    void Join() override;
    std::int32_t Status() override { return status_; }
    std::string ScreenName() override { return screenName_; }
    std::int32_t Bandwidth() override;
    bool AllowControl(const bool& vAllow) override;

    EngineModule& module_;
    Manager* manager_;
    std::int32_t status_ = ASNotActive;
    // 0 until read from the user's settings.
    std::int32_t bandwidth_ = 0;
    ctl::String screenName_;
};

}  // namespace corvex
