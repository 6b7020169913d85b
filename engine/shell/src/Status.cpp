/*
 * Presents a signed-in user's status: the user's data, the Glimra bandwidth and the availability
 * in two centres. The centres are built with a pointer back to this object, and the availability
 * changes made through it go to the shell as requests that name the home connection. A bandwidth
 * change is stored in the user's settings first and sent afterwards. Without a home connection,
 * neither kind of request is sent.
 */
#include "corvex/shell/Status.h"

#include "corvex/cache/Cache.h"
#include "corvex/cache/Recordset.h"
#include "ctl/XMLDocument.h"
#include "corvex/shell/ApplicationSharing.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/HomeConnection.h"

namespace corvex {

Status::Status(platform::automation::Server& server, EngineModule& module, HomeConnection* home)
    : HeldObject(server, "Status", server.NextSerial()),
      module_(module),
      contactCenter_(new corvex::ContactCenter(server, this)),
      communicationCenter_(new corvex::CommunicationCenter(server, this)),
      user_(UserData::Create(server)),
      home_(home)
{
}

Status::~Status()
{
    // The centres point back to this object and clients may still hold them, so the link is cut
    // before it dangles.
    contactCenter_->DetachStatus();
    communicationCenter_->DetachStatus();
}

sdbus::ObjectPath Status::ContactCenter()
{
    CheckCaller();
    return HandOut(*contactCenter_);
}

sdbus::ObjectPath Status::CommunicationCenter()
{
    CheckCaller();
    return HandOut(*communicationCenter_);
}

sdbus::ObjectPath Status::User()
{
    CheckCaller();
    return HandOut(*user_);
}

void Status::SetUserData(const UserData::Profile& profile)
{
    user_->SetProfile(profile);
    // The bandwidth belongs to the user, so it is read again for the profile just set.
    ReloadGlimraBandwidth(profile.id);
}

void Status::ReloadGlimraBandwidth(const ctl::GlobalUniqueId& userId)
{
    Recordset row;
    if (OpenUserSettings(module_.GetCache(), userId, row))
        row.GetLong("GlimraBandwidth", glimraBandwidth_);
}

void Status::GlimraBandwidth(const std::int32_t& value)
{
    CheckCaller();
    // An unchanged value ends here, with nothing written and nothing sent.
    if (value == glimraBandwidth_)
        return;
    Cache& cache = module_.GetCache();
    Recordset row;
    if (!OpenUserSettings(cache, user_->Id(), row))
        Fail(platform::automation::E_FAIL, "The user's settings cannot be read.");
    row.SetLong("GlimraBandwidth", value);
    row.Update();
    // Update changes only the row in memory; this call stores it, and a failure ends the write
    // before any request is built.
    if (!cache.UpdateApplicationData(row))
        Fail(platform::automation::E_FAIL, "The user's settings cannot be written.");
    if (!home_)
        return;
    // The reload takes the value just written as the held bandwidth, so the
    // same value put again sends nothing.
    home_->ReloadSettings();
    // The document is not freed here: it passes to the shell with the call below.
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", home_->GetClientId());
    request->SetValue("CON.ID", home_->ConnectionId());
    request->SetValue("GLM.CTRL", home_->IsGlimraControlAllowed());
    request->SetValue("GLM.BNDW", value);
    module_.Shell().GlimraParams(request);
}

// A request carries both availabilities, so a change in one centre must bring along the present
// state of the other.
void Status::SendAvailability(bool contactCenter, bool communicationCenter)
{
    if (!home_)
        return;
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", home_->GetClientId());
    request->SetValue("CON.ID", home_->ConnectionId());
    request->SetValue("CONT.AVAIL", contactCenter);
    request->SetValue("COMM.AVAIL", communicationCenter);
    module_.Shell().ChangeAvailableStatus(request);
}

void Status::ChangeContactCenterAvailability(bool available)
{
    // A centre the user is no member of counts as unavailable: going available here sends true and
    // false, even if the other centre's own flag is set.
    SendAvailability(available, communicationCenter_->Member() && communicationCenter_->Available());
}

void Status::ChangeCommunicationCenterAvailability(bool available)
{
    SendAvailability(contactCenter_->Member() && contactCenter_->Available(), available);
}

void Status::SendUserDataUpdate(std::uint32_t clientId, std::uint32_t connectionId)
{
    // A null result means that there is no update to send.
    if (ctl::XMLDocument* request = user_->TakeUpdateRequest(clientId, connectionId))
        module_.Shell().UpdateUserData(request);
}

}  // namespace corvex
