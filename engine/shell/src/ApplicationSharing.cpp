/*
 * Lets a client start, stop, join and steer application sharing by sending requests through the
 * shell. Each request carries the ids supplied by the conference manager, and the bandwidth comes
 * from the user's row in the cache. The sharing status decides whether control may be granted.
 */
#include "corvex/shell/ApplicationSharing.h"

#include "corvex/cache/Cache.h"
#include "corvex/cache/Recordset.h"
#include "ctl/XMLDocument.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

// False both when the query fails and when the user has no row, so callers may read columns
// straight after a true result.
bool OpenUserSettings(Cache& cache, const ctl::GlobalUniqueId& userId, Recordset& row)
{
    ctl::String owner;
    userId.ToString(owner);
    return cache.OpenApplicationData(owner, row) && row.HasRow();
}

ApplicationSharing::ApplicationSharing(platform::automation::Server& server, EngineModule& module, Manager* manager)
    : HeldObject(server, "ApplicationSharing", server.NextSerial()), module_(module), manager_(manager)
{
}

void ApplicationSharing::SetGlimraDisplayParams(bool allowControl, std::int32_t bandwidth,
                                                const ctl::String& screenName)
{
    // Changes only the viewing side: ASDisplaying with allowControl true becomes
    // ASDisplayingAllowControl, while a capturing or inactive status stays as it is.
    if (status_ == ASDisplaying || status_ == ASDisplayingAllowControl)
        status_ = allowControl ? ASDisplayingAllowControl : ASDisplaying;
    bandwidth_ = bandwidth;
    screenName_ = screenName;
}

bool ApplicationSharing::IsGlimraControlAllowed() const
{
    return status_ == ASCapturingAllowControl || status_ == ASDisplayingAllowControl;
}

void ApplicationSharing::ReloadGlimraBandwidth(const ctl::GlobalUniqueId& userId)
{
    Recordset row;
    if (OpenUserSettings(module_.GetCache(), userId, row))
        row.GetLong("GlimraBandwidth", bandwidth_);
}

// Without a manager both ids go out as 0. The caller passes the new document on to the shell.
ctl::XMLDocument* ApplicationSharing::NewRequest()
{
    std::uint32_t clientId = 0;
    std::uint32_t connectionId = 0;
    if (manager_)
        manager_->GetIds(clientId, connectionId);
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", clientId);
    request->SetValue("CON.ID", connectionId);
    return request;
}

void ApplicationSharing::Start()
{
    CheckCaller();
    module_.Shell().GlimraStart(NewRequest());
}

void ApplicationSharing::Stop()
{
    CheckCaller();
    module_.Shell().GlimraStop(NewRequest());
}

void ApplicationSharing::Invite()
{
    CheckCaller();
    module_.Shell().GlimraInvite(NewRequest());
}

void ApplicationSharing::Join()
{
    CheckCaller();
    module_.Shell().GlimraJoin(NewRequest());
    // Set as soon as the request is handed over, without waiting for an answer.
    status_ = ASDisplaying;
}

std::int32_t ApplicationSharing::Bandwidth()
{
    // 0 counts as not yet loaded, so a stored bandwidth of 0 is read from the cache again at each
    // call.
    if (bandwidth_ == 0 && manager_) {
        ctl::GlobalUniqueId userId;
        manager_->CopyUserId(userId);
        ReloadGlimraBandwidth(userId);
    }
    return bandwidth_;
}

bool ApplicationSharing::AllowControl(const bool& vAllow)
{
    CheckCaller();
    // Only the sharing side grants control.
    if (status_ != ASCapturing && status_ != ASCapturingAllowControl)
        return false;
    if (!manager_)
        Fail(platform::automation::E_FAIL, "The sharing object no longer belongs to a conference manager.");
    ctl::GlobalUniqueId userId;
    manager_->CopyUserId(userId);
    Recordset row;
    if (!OpenUserSettings(module_.GetCache(), userId, row))
        Fail(platform::automation::E_FAIL, "The user's settings cannot be read.");
    // Read afresh from the cache for this request; the bandwidth_ member is neither used nor
    // updated.
    std::int32_t bandwidth = 0;
    row.GetLong("GlimraBandwidth", bandwidth);
    ctl::XMLDocument* request = NewRequest();
    request->SetValue("GLM.CTRL", vAllow);
    request->SetValue("GLM.BNDW", bandwidth);
    // The status follows only an accepted request, so a refusal leaves the earlier grant showing.
    if (!module_.Shell().GlimraParams(request))
        return false;
    status_ = vAllow ? ASCapturingAllowControl : ASCapturing;
    return true;
}

}  // namespace corvex
