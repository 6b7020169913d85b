/*
 * Signs a client in and out and changes its password by sending request documents to the module's
 * shell. LogIn and ChangePassword only start the work: what they leave in credential_ and
 * passwordOptions_ is picked up later by OnSignInAnswer and CompletePasswordChange. The bus
 * methods check the caller before anything else. The owning Corvex may be absent, in which case
 * the client id is 0 and Glimra control is refused.
 */
#include "corvex/shell/HomeConnection.h"

#include <memory>

#include "corvex/cache/Cache.h"
#include "ctl/XMLDocument.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

// Draws a fresh connection id from the module's counter; the constructor below takes one that is
// already chosen.
HomeConnection::HomeConnection(platform::automation::Server& server, EngineModule& module, Corvex* owner)
    : HomeConnection(server, module, owner, static_cast<std::uint32_t>(module.NextCorvexId()))
{
}

HomeConnection::HomeConnection(platform::automation::Server& server, EngineModule& module, Corvex* owner,
                               std::uint32_t connectionId)
    : HeldObject(server, "HomeConnection", connectionId),
      module_(module),
      connectionId_(connectionId),
      owner_(owner),
      status_(new corvex::Status(server, module, this))
{
}

HomeConnection::~HomeConnection()
{
    // The status object was built with a pointer to this connection, so it has to be told before
    // the connection goes.
    status_->DetachHome();
}

std::uint32_t HomeConnection::GetClientId() const
{
    return owner_ ? static_cast<std::uint32_t>(owner_->Id()) : 0;
}

bool HomeConnection::IsGlimraControlAllowed() const
{
    return owner_ && owner_->IsGlimraControlAllowed();
}

void HomeConnection::ReloadSettings()
{
    if (owner_)
        owner_->ReloadForUser();
}

// Every request carries two ids: CX.ID names the owning Corvex and CON.ID this connection. The
// caller owns the returned document until it passes it to the shell.
ctl::XMLDocument* HomeConnection::NewRequest() const
{
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", GetClientId());
    request->SetValue("CON.ID", connectionId_);
    return request;
}

sdbus::ObjectPath HomeConnection::Status()
{
    CheckCaller();
    return HandOut(*status_);
}

bool HomeConnection::LogIn(const sdbus::ObjectPath& pOptions)
{
    CheckCaller();
    // The lookup takes the caller's bus identity as well as the path, so a path alone is not
    // enough to use the options.
    SecuredOptions* options = SecuredOptions::Find(module_, pOptions, Caller());
    if (!options)
        Fail(platform::automation::E_FAIL, "The sign-in options are not the caller's SecuredOptions.");
    Cache& cache = module_.GetCache();
    const ctl::String userId = SecuredOptions::InstallationUserId();
    ctl::MemoryBuffer digest;
    // The digest comes either from the options or from the cache. It stays empty when the stored
    // password is wanted but the installation has no user id.
    if (!options->UsesStoredPassword())
        digest = options->PasswordDigest();
    else if (!userId.empty())
        cache.ReadStoredPassword(userId, digest);
    // A remembered credential is written only once the server has accepted it
    // (OnSignInAnswer); a client that no longer wants it remembered loses it now.
    credentialPending_ = false;
    if (!userId.empty()) {
        if (options->Stores()) {
            credential_ = {userId, options->GetSite(), options->GetUserName(), digest};
            credentialPending_ = true;
        } else {
            cache.DeleteCredential(userId);
        }
    }
    // The unique_ptr frees the document if filling it throws; release gives it up at the moment of
    // the call to the shell.
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("UID", options->GetUserName());
    request->SetValue("PWD", digest);
    request->SetValue("SITE.NAME", options->GetSite());
    module_.Shell().LogIn(request.release());
    // The result is false whenever the request was sent; whether the sign-in worked is known only
    // in OnSignInAnswer.
    return false;
}

void HomeConnection::OnSignInAnswer(bool succeeded)
{
    if (!credentialPending_)
        return;
    // Cleared before the result is looked at, so one sign-in is stored at most once. A refused
    // sign-in drops its credential too.
    credentialPending_ = false;
    // An empty digest (no password given, or none could be read) is never stored.
    if (succeeded && credential_.digest.size != 0)
        module_.GetCache().StoreCredential(credential_.userId, credential_.site, credential_.userName,
                                           credential_.digest);
    credential_ = {};
}

void HomeConnection::CompletePasswordChange(bool success)
{
    if (!success || !passwordOptions_) {
        passwordOptions_.Reset();
        return;
    }
    // The options may have left the table since ChangePassword ran. Their handle must still lead
    // to this very object, or the stored credential is left alone.
    SecuredOptions* options = nullptr;
    if (!module_.GetCache().SecuredOptionsTable().Find(passwordOptions_->GetHandle(), options) ||
        options != passwordOptions_.get())
        return;
    const ctl::String userId = SecuredOptions::InstallationUserId();
    if (options->Stores() && !userId.empty()) {
        Cache& cache = module_.GetCache();
        // The old password no longer signs in: its row goes even when the new
        // one has no digest to store.
        cache.DeleteCredential(userId);
        if (options->NewPasswordDigest().size != 0)
            cache.StoreCredential(userId, options->GetSite(), options->GetUserName(), options->NewPasswordDigest());
    }
    // Released only at the end, because the steps above still read the site, user name and new
    // digest from the options.
    passwordOptions_.Reset();
}

void HomeConnection::LogOut()
{
    CheckCaller();
    module_.Shell().LogOut(NewRequest());
}

// The value is kept here and also passed on under the connection's id, not the client's, as Busy
// does too.
void HomeConnection::UIReady(const bool& value)
{
    CheckCaller();
    uiReady_ = value;
    module_.Shell().SetUIReady(connectionId_, value);
}

void HomeConnection::Busy(const bool& value)
{
    CheckCaller();
    busy_ = value;
    module_.Shell().SetBusy(connectionId_, value);
}

void HomeConnection::ChangePassword(const sdbus::ObjectPath& pOptions)
{
    CheckCaller();
    SecuredOptions* options = SecuredOptions::Find(module_, pOptions, Caller());
    if (!options)
        Fail(platform::automation::E_FAIL, "The password options are not the caller's SecuredOptions.");
    // Holds the options until CompletePasswordChange, which takes the new digest from them. A
    // second call replaces the first one's options.
    passwordOptions_.Reset(options);
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("NPWD", options->NewPasswordDigest());
    request->SetValue("PWDV", options->IsVerified());
    module_.Shell().ChangePassword(request.release());
}

}  // namespace corvex
