/*
 * Takes client requests as heap-allocated XML documents and either routes them to the one home
 * connection or asks the web, then sends the answer back, mostly in the same document, through a
 * Notify method. Ownership travels with the pointer: whoever holds a document frees it or passes
 * it on. lock_ guards the home connection, the worker pointer, the set of ending connections and
 * the device address; it must be re-entrant, because methods holding it call others that take it.
 * Start waits until the worker has registered, connections are normally ended through the worker's
 * queue, and Stop waits until the worker has ended.
 */
#include "corvex/shell/CorvexShell.h"

#include <memory>

#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "corvex/shell/CorvexAPIAdapter.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/jobs/ProcessJob.h"
#include "corvex/shell/ShellWebAccess.h"
#include "corvex/shell/ShellWorker.h"

namespace corvex {

namespace {

// Result codes of the shell's own answers.
constexpr std::int32_t AlreadyLoggedIn = 2;
// Besides a missing key, the sharing requests get this code when their CON.ID is not that of the
// current connection.
constexpr std::int32_t MissingKey = 3;
// Stands for any failed web answer: no web access, nothing found, or an answer that could not be
// merged. A sign-in for which no connection could be made gets it too.
constexpr std::int32_t NoInternet = 4;
// Given when a key is missing from the site's answer, or from the sign-in request while that
// answer is handled.
constexpr std::int32_t SiteNotFound = 5;
// Also the answer when somebody is signed in but CON.ID names another connection.
constexpr std::int32_t NotLoggedIn = 8;
// Given to the home connection when it sent a request it cannot read.
constexpr std::int32_t UnreadableRequest = 11;

}  // namespace

// One request that goes to the home connection: the request id the shell sets
// (0 when the home connection sets its own), the connection's operation, the
// answers when nobody signed in and when CON.ID is missing, and the notifier
// the answers go through.
struct CorvexShell::HomeRoute {
    // How a request that is not routed is answered.
    enum class Refusal {
        Drop,      // freed without an answer
        Code3,     // RET.VAL 3 through the route's notifier
        Code8,     // RET.VAL 8 through the route's notifier
        Result11,  // freed; the home connection, when there is one, learns result 11
    };

    std::int32_t rid;
    ShellConnection::Route route;
    // RouteToHome tells only Drop and Code8 apart here; any other value is answered like Code3.
    Refusal notSignedIn;
    // Only Code3 and Result11 are treated specially here; any other value frees the request in
    // silence.
    Refusal missingKey;
    // May be null; Answer then frees the request instead of answering it.
    void (CorvexShell::*notify)(ctl::XMLDocument*);
    // The sharing requests drop a request without a sign-in (CON.ID 0) but
    // answer one for a connection that is not the current one.
    bool dropWithoutSignIn = false;
};

namespace {

using R = ShellConnection::Route;
using Refusal = CorvexShell::HomeRoute::Refusal;
using S = CorvexShell;

}  // namespace

// The table of the requests that go to the home connection.
static const CorvexShell::HomeRoute kChangePassword{S::RidChangePassword, R::ChangePassword, Refusal::Drop,
                                                   Refusal::Result11, nullptr};
static const CorvexShell::HomeRoute kRefreshOnlineStatus{S::RidRefreshOnlineStatus, R::ForwardToCenter,
                                                        Refusal::Drop, Refusal::Result11, nullptr};
// A log-out without CON.ID is answered with 3, and one whose CON.ID does not match the home
// connection with 8.
static const CorvexShell::HomeRoute kLogOut{S::RidLogOut, R::CenterRequest, Refusal::Code8, Refusal::Code3,
                                           &S::NotifyLogOut};
static const CorvexShell::HomeRoute kChangeAvailableStatus{S::RidChangeAvailableStatus, R::SendStatus,
                                                          Refusal::Code8, Refusal::Code3,
                                                          &S::NotifyChangeAvailableStatus};
static const CorvexShell::HomeRoute kCallUser{S::RidCallUser, R::ForwardCallUser, Refusal::Code8, Refusal::Code3,
                                             &S::NotifyCallUserResponse};
static const CorvexShell::HomeRoute kSendMissedCall{S::RidSendMissedCallMessage, R::CenterRequest, Refusal::Code8,
                                                   Refusal::Code3, &S::NotifySendMissedCall};
// The line requests, from here to kTransfer, are dropped in both cases, so the client gets no
// answer to one that was not routed.
static const CorvexShell::HomeRoute kAccept{S::RidAccept, R::ForwardAccept, Refusal::Drop, Refusal::Drop, nullptr};
static const CorvexShell::HomeRoute kHangUp{S::RidHangUp, R::ForwardLineRequest, Refusal::Drop, Refusal::Drop,
                                           nullptr};
static const CorvexShell::HomeRoute kWrapup{S::RidSendConferenceWrapup, R::ForwardWrapup, Refusal::Drop,
                                           Refusal::Drop, nullptr};
static const CorvexShell::HomeRoute kHoldOn{S::RidHoldOn, R::ForwardLineRequest, Refusal::Drop, Refusal::Drop,
                                           nullptr};
static const CorvexShell::HomeRoute kReturnFromHold{S::RidReturnFromHold, R::ForwardLineRequest, Refusal::Drop,
                                                   Refusal::Drop, nullptr};
static const CorvexShell::HomeRoute kTransfer{S::RidTransferToUser, R::ForwardTransfer, Refusal::Drop,
                                             Refusal::Drop, nullptr};
static const CorvexShell::HomeRoute kUpdateUserData{S::RidUpdateUserData, R::SendRequest, Refusal::Code8,
                                                   Refusal::Code3, &S::NotifyUpdateUserData};
static const CorvexShell::HomeRoute kGlimraStart{0, R::StartGlimra, Refusal::Code3, Refusal::Code3,
                                                &S::NotifyGlimraStart, true};
static const CorvexShell::HomeRoute kGlimraStop{S::RidGlimraStop, R::GlimraStopRequest, Refusal::Code3,
                                               Refusal::Code3, &S::NotifyGlimraStop, true};
// Request id 0 leaves whatever RID the document already has untouched.
static const CorvexShell::HomeRoute kGlimraJoin{0, R::JoinGlimra, Refusal::Drop, Refusal::Drop, nullptr};
static const CorvexShell::HomeRoute kForgetConference{0, R::ForgetConference, Refusal::Drop, Refusal::Drop,
                                                     nullptr};
static const CorvexShell::HomeRoute kGlimraInvite{S::RidGlimraInvite, R::MediaRequest, Refusal::Drop,
                                                 Refusal::Drop, nullptr};

CorvexShell::CorvexShell() = default;

CorvexShell::~CorvexShell() = default;

// The code doubles as the key of its text. name_of serves these results and log message 6034
// alike, so the numbers share one range.
void CorvexShell::SetResult(ctl::XMLDocument& document, std::int32_t code)
{
    document.SetValue("RET.VAL", code);
    document.SetValue("RET.DESC", name_of(code));
}

bool CorvexShell::Start(CorvexAPIAdapter* adapter)
{
    // A set adapter_ means the shell is already started. It is tested first, so a second Start
    // fails without starting the web access again.
    if (adapter_.load() || (web_ && !web_->Start()))
        return false;
    // Both events are reset before the worker exists, since it may signal them as soon as it runs;
    // a later reset could wipe out that signal.
    workerRunning_.Reset();
    workerEnded_.Reset();
    auto* worker = new ShellWorker(*this);
    if (!worker->HasWorker()) {
        // No thread: the worker object is still ours.
        delete worker;
        // Lets a later Stop pass its wait, as no worker will ever set this event.
        workerEnded_.Set();
        if (web_)
            web_->Stop();
        return false;
    }
    // Set before the first job is queued, so a notification raised by the worker already finds its
    // receiver.
    adapter_ = adapter;
    // Pushed through the local pointer, because worker_ stays null until the worker registers
    // itself.
    worker->Queue().Push(new ConnectJob(0));
    // Returns once RegisterWorker has run, so worker_ has been set by the time Start reports
    // success. A worker that never registered would block the caller here.
    workerRunning_.Wait();
    return true;
}

void CorvexShell::Stop()
{
    // Cleared first: from now on the forwarders free their documents instead of calling the
    // adapter.
    adapter_ = nullptr;
    if (web_)
        web_->Stop();
    {
        // The lock covers only this block. The worker needs it to deregister and to end
        // connections, so holding it during the wait below would deadlock.
        ctl::ScopedLock guard(lock_);
        if (home_)
            DeleteConnection(home_);
        // Queued after the connection's delete job, so that one is already waiting when the close
        // job arrives. The close job is a shared instance, not allocated per use like the other
        // jobs here.
        if (worker_)
            worker_->Queue().Push(&CloseJob::Instance());
    }
    workerEnded_.Wait();
}

bool CorvexShell::IsWorkerRunning()
{
    ctl::ScopedLock guard(lock_);
    return worker_ != nullptr;
}

void CorvexShell::RegisterWorker(ShellWorker* worker)
{
    ctl::ScopedLock guard(lock_);
    worker_ = worker;
    // Signalled after worker_ is set, because Start goes on as soon as it sees this event.
    workerRunning_.Set();
}

void CorvexShell::DeregisterWorker(ShellWorker* worker)
{
    ctl::ScopedLock guard(lock_);
    // Only the registered worker clears the pointer; a call for a different one leaves the current
    // worker in place.
    if (worker_ == worker)
        worker_ = nullptr;
}

void CorvexShell::WorkerEnded()
{
    workerEnded_.Set();
}

// Does not lock: the caller must hold lock_ and keep it for as long as it uses home_. Id 0 stands
// for no sign-in and never matches, even if a connection carried it.
bool CorvexShell::Matches(std::uint32_t connectionId) const
{
    return connectionId != 0 && home_ && home_->ConnectionId() == connectionId;
}

// Takes over the request and turns it into its own answer. The other keys stay in it, so the
// client's side can still tell which request was meant.
void CorvexShell::Answer(const HomeRoute& route, std::int32_t code, ctl::XMLDocument* request)
{
    // Frees the document on the early return and when setting a value throws; only the notifier
    // call gives it away.
    std::unique_ptr<ctl::XMLDocument> owned(request);
    if (!route.notify)
        return;
    SetResult(*owned, code);
    // A call refused here names nobody: the answer carries the empty name
    // the client's event reads.
    if (route.notify == &CorvexShell::NotifyCallUserResponse)
        owned->SetValue("USER.NAME", "");
    (this->*route.notify)(owned.release());
}

// Takes ownership of the request and ends in one of three ways: the home connection takes it, the
// route's notifier answers with it, or it is freed. The route decides which refusal applies.
void CorvexShell::RouteToHome(const HomeRoute& route, ctl::XMLDocument* request)
{
    // The observer sees each request as it came in, before the RID is set and including those
    // refused below.
    if (observeRoute_)
        observeRoute_(route.rid, *request);
    std::uint32_t connectionId = 0;
    try {
        request->GetValue("CON.ID", connectionId);
    } catch (const ctl::XMLException&) {
        switch (route.missingKey) {
        case Refusal::Code3:
            Answer(route, MissingKey, request);
            return;
        case Refusal::Result11: {
            ctl::ScopedLock guard(lock_);
            // With nobody signed in there is no one to tell, and the request is simply freed.
            if (home_)
                home_->OnResult(UnreadableRequest);
            break;
        }
        default:
            break;
        }
        delete request;
        return;
    }
    if (connectionId != 0) {
        // Held from the match until Take returns, so another thread cannot remove the connection
        // in between.
        ctl::ScopedLock guard(lock_);
        if (Matches(connectionId)) {
            if (route.rid != 0)
                request->SetValue("RID", route.rid);
            // The connection owns the document now, refusals included.
            home_->Take(route.route, request);
            return;
        }
    }
    // Reached when CON.ID is 0 or does not match. For kLogOut both cases go on to the answer with
    // code 8; for kGlimraStop the 0 is dropped here and only the mismatch gets code 3.
    if (route.notSignedIn == Refusal::Drop || (route.dropWithoutSignIn && connectionId == 0)) {
        delete request;
        return;
    }
    Answer(route, route.notSignedIn == Refusal::Code8 ? NotLoggedIn : MissingKey, request);
}

// Each of these one-line methods only picks its row of the table, so a change in how a request is
// refused belongs in the row.
void CorvexShell::ChangePassword(ctl::XMLDocument* request) { RouteToHome(kChangePassword, request); }
void CorvexShell::RefreshOnlineStatus(ctl::XMLDocument* request) { RouteToHome(kRefreshOnlineStatus, request); }
void CorvexShell::LogOut(ctl::XMLDocument* request) { RouteToHome(kLogOut, request); }
void CorvexShell::ChangeAvailableStatus(ctl::XMLDocument* request) { RouteToHome(kChangeAvailableStatus, request); }
void CorvexShell::CallUser(ctl::XMLDocument* request) { RouteToHome(kCallUser, request); }
void CorvexShell::SendMissedCallMessage(ctl::XMLDocument* request) { RouteToHome(kSendMissedCall, request); }
void CorvexShell::Accept(ctl::XMLDocument* request) { RouteToHome(kAccept, request); }
void CorvexShell::HangUp(ctl::XMLDocument* request) { RouteToHome(kHangUp, request); }
void CorvexShell::SendConferenceWrapup(ctl::XMLDocument* request) { RouteToHome(kWrapup, request); }
void CorvexShell::HoldOn(ctl::XMLDocument* request) { RouteToHome(kHoldOn, request); }
void CorvexShell::ReturnFromHold(ctl::XMLDocument* request) { RouteToHome(kReturnFromHold, request); }
void CorvexShell::TransferToUser(ctl::XMLDocument* request) { RouteToHome(kTransfer, request); }
void CorvexShell::UpdateUserData(ctl::XMLDocument* request) { RouteToHome(kUpdateUserData, request); }
void CorvexShell::GlimraStart(ctl::XMLDocument* request) { RouteToHome(kGlimraStart, request); }
void CorvexShell::GlimraStop(ctl::XMLDocument* request) { RouteToHome(kGlimraStop, request); }
void CorvexShell::GlimraJoin(ctl::XMLDocument* request) { RouteToHome(kGlimraJoin, request); }
void CorvexShell::GlimraInvite(ctl::XMLDocument* request) { RouteToHome(kGlimraInvite, request); }
void CorvexShell::ForgetConference(ctl::XMLDocument* request) { RouteToHome(kForgetConference, request); }

// True only when the home connection has taken the request. Otherwise the change is announced
// locally and the result is false; a missing key also gives false, but without an announcement.
bool CorvexShell::GlimraParams(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> owned(request);
    std::uint32_t connectionId = 0;
    std::uint32_t cxId = 0;
    std::uint32_t bandwidth = 0;
    bool allowControl = false;
    try {
        owned->GetValue("CON.ID", connectionId);
        owned->GetValue("GLM.CTRL", allowControl);
        owned->GetValue("GLM.BNDW", bandwidth);
        // The local capture takes the change first; without one it stays local.
        const bool captured = sharingParams_ && sharingParams_(allowControl, bandwidth);
        // The lock is taken only after the capture callback has returned, so that callback does
        // not run under it.
        if (captured && connectionId != 0) {
            ctl::ScopedLock guard(lock_);
            if (Matches(connectionId)) {
                home_->Take(ShellConnection::Route::ChangeGlimraParams, owned.release());
                return true;
            }
        }
        // Read this late because only the local announcement needs it: a request that was routed
        // may lack CX.ID.
        owned->GetValue("CX.ID", cxId);
    } catch (const ctl::XMLException&) {
        return false;
    }
    // A fresh document goes to the notifier, which takes it over, while the request itself is
    // freed on return.
    auto* notification = new ctl::XMLDocument;
    notification->SetValue("CX.ID", cxId);
    notification->SetValue("CON.ID", connectionId);
    notification->SetValue("GLM.CTRL", allowControl);
    notification->SetValue("GLM.BNDW", bandwidth);
    notification->SetValue("USER.NAME", "");
    NotifyGlimraParamsChanged(notification);
    return false;
}

void CorvexShell::LogIn(ctl::XMLDocument* request)
{
    // OnSiteData recognises a sign-in by this id when the site's answer comes back with the
    // request.
    request->SetValue("RID", static_cast<std::int32_t>(RidLogIn));
    ctl::String site;
    try {
        request->GetValue("SITE.NAME", site);
    } catch (const ctl::XMLException&) {
        SetResult(*request, MissingKey);
        NotifyLogIn(request);
        return;
    }
    if (web_)
        web_->FindGatekeeper(site, request);
    else
        OnSiteData(false, nullptr, request);
}

// Strips RID, UID and PWD before the request goes back as the answer, so the password is not
// carried on into the notification.
void CorvexShell::AnswerError(ctl::XMLDocument* request, std::int32_t code)
{
    request->RemoveValue("RID");
    request->RemoveValue("UID");
    request->RemoveValue("PWD");
    SetResult(*request, code);
    NotifyLogIn(request);
}

// Second half of LogIn, run once the site lookup is over. It checks both documents completely
// before making a connection, then passes the request on to that connection.
void CorvexShell::OnSiteData(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request)
{
    if (!found || !answer) {
        AnswerError(request, NoInternet);
        return;
    }
    try {
        std::int32_t rid = 0;
        ctl::String gatekeeper;
        ctl::String caption;
        std::uint16_t tunnel = 0;
        std::uint16_t port = 0;
        std::int32_t siteId = 0;
        request->GetValue("RID", rid);
        answer->GetValue("GK.IP", gatekeeper);
        answer->GetValue("GK.CAPT", caption);
        answer->GetValue("GK.TUNNEL", tunnel);
        answer->GetValue("GK.INITIAL", port);
        answer->GetValue("SITE.ID", siteId);
        if (IsLogEnabled(6034)) {
            ctl::String text;
            text.Format(name_of(6034), gatekeeper.c_str(), port, tunnel);
            ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 6034, text));
        }
        // Only sign-ins are continued here; a request with any other id is freed without an
        // answer.
        if (rid != RidLogIn) {
            delete request;
            return;
        }
        std::uint32_t cxId = 0;
        std::uint32_t conId = 0;
        ctl::String text;
        request->GetValue("CX.ID", cxId);
        request->GetValue("CON.ID", conId);
        // The values read into text are not used. Reading them proves the keys are there: a
        // request without PWD throws here and gets code 5 before any connection is made.
        request->GetValue("UID", text);
        request->GetValue("PWD", text);
        request->GetValue("SITE.NAME", text);
        request->SetValue("GK.CAPT", caption);
        ShellConnection* connection = nullptr;
        bool already = false;
        {
            // Test and assignment share one lock, so of two sign-ins arriving together only one
            // makes a connection and the other gets code 2.
            ctl::ScopedLock guard(lock_);
            already = home_ != nullptr;
            if (!already && factory_)
                home_ = connection = factory_(cxId, conId, *this);
        }
        if (already) {
            request->RemoveValue("RID");
            SetResult(*request, AlreadyLoggedIn);
            NotifyLogIn(request);
            return;
        }
        // Covers both a missing factory and a factory that returned null.
        if (!connection) {
            AnswerError(request, NoInternet);
            return;
        }
        connection->LogIn(gatekeeper, port, tunnel, siteId, request);
    } catch (const ctl::XMLException&) {
        AnswerError(request, SiteNotFound);
    }
}

// Returns 0 when the connection does not match, which RefreshFromWeb treats as not signed in.
std::int32_t CorvexShell::SiteIdOf(std::uint32_t connectionId)
{
    ctl::ScopedLock guard(lock_);
    return Matches(connectionId) ? home_->SiteId() : 0;
}

// Shared by the address book and the agent groups: ask starts the web query, answer is the method
// that handles its result, and notify reports a refusal made before any query.
void CorvexShell::RefreshFromWeb(ctl::XMLDocument* request, WebAsk ask, WebAnswer answer,
                                 void (CorvexShell::*notify)(ctl::XMLDocument*))
{
    std::uint32_t connectionId = 0;
    try {
        request->GetValue("CON.ID", connectionId);
    } catch (const ctl::XMLException&) {
        SetResult(*request, MissingKey);
        (this->*notify)(request);
        return;
    }
    // The site id is copied out under the lock, so the web query itself starts without holding it.
    const std::int32_t siteId = SiteIdOf(connectionId);
    // A matching connection whose site id is 0 or negative is refused with code 8 as well.
    if (siteId <= 0) {
        SetResult(*request, NotLoggedIn);
        (this->*notify)(request);
    } else if (web_) {
        (web_->*ask)(siteId, request);
    } else {
        (this->*answer)(false, nullptr, request);
    }
}

void CorvexShell::RefreshPublicAddressBook(ctl::XMLDocument* request)
{
    RefreshFromWeb(request, &ShellWebAccess::GetPublicAddressBook, &CorvexShell::OnPublicAddressBook,
                   &CorvexShell::NotifyRefreshPublicAddressBook);
}

void CorvexShell::RefreshContactCenterGroups(ctl::XMLDocument* request)
{
    RefreshFromWeb(request, &ShellWebAccess::GetAgents, &CorvexShell::OnContactCenterGroups,
                   &CorvexShell::NotifyRefreshContactCenterGroups);
}

// The signed-in user's id when the connection matches.
bool CorvexShell::UserIdOf(std::uint32_t connectionId, ctl::GlobalUniqueId& userId)
{
    ctl::ScopedLock guard(lock_);
    if (!Matches(connectionId))
        return false;
    userId = home_->UserId();
    return true;
}

// The keys are checked before the sign-in, so a request that lacks its subject gets code 3 even
// when nobody is signed in.
void CorvexShell::SendMessage(ctl::XMLDocument* request)
{
    std::uint32_t connectionId = 0;
    ctl::GlobalUniqueId recipient;
    ctl::GlobalUniqueId sender;
    ctl::String subject;
    ctl::String body;
    try {
        request->GetValue("CON.ID", connectionId);
        request->GetValue("USER.ID", recipient);
        request->GetValue("MSG.SUBJECT", subject);
        request->GetValue("MSG.BODY", body);
    } catch (const ctl::XMLException&) {
        SetResult(*request, MissingKey);
        NotifySendMessage(request);
        return;
    }
    // The sender is taken from the signed-in connection, not from the document, so a client cannot
    // name another one.
    if (!UserIdOf(connectionId, sender)) {
        SetResult(*request, NotLoggedIn);
        NotifySendMessage(request);
    } else if (web_) {
        web_->PostMessage(recipient, sender, subject, body, request);
    } else {
        // Without web access the failure path is called directly, and the client gets code 4
        // through the usual answer.
        OnMessagePosted(false, request);
    }
}

void CorvexShell::RefreshInbox(ctl::XMLDocument* request)
{
    std::uint32_t connectionId = 0;
    double lastRefresh = 0;
    ctl::GlobalUniqueId user;
    try {
        request->GetValue("CON.ID", connectionId);
        request->GetValue("RTIME", lastRefresh);
    } catch (const ctl::XMLException&) {
        SetResult(*request, MissingKey);
        NotifyRefreshInbox(request);
        return;
    }
    if (!UserIdOf(connectionId, user)) {
        SetResult(*request, NotLoggedIn);
        NotifyRefreshInbox(request);
    } else if (web_) {
        web_->GetInboxMessages(user, lastRefresh, request);
    } else {
        OnInboxMessages(false, nullptr, request);
    }
}

// Merges the web's answer into the request, which then goes to the client through notify. On
// success only RET.VAL is set here, without a RET.DESC.
void CorvexShell::AnswerWeb(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request,
                            void (CorvexShell::*notify)(ctl::XMLDocument*))
{
    if (found && answer) {
        request->SetValue("RET.VAL", std::int32_t{0});
        try {
            request->Append(*answer);
        } catch (const ctl::XMLException&) {
            // Replaces the 0 set above, so a failed merge is not reported as success.
            SetResult(*request, NoInternet);
        }
    } else {
        SetResult(*request, NoInternet);
    }
    (this->*notify)(request);
}

void CorvexShell::OnPublicAddressBook(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request)
{
    AnswerWeb(found, answer, request, &CorvexShell::NotifyRefreshPublicAddressBook);
}

void CorvexShell::OnContactCenterGroups(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request)
{
    AnswerWeb(found, answer, request, &CorvexShell::NotifyRefreshContactCenterGroups);
}

void CorvexShell::OnInboxMessages(bool found, const ctl::XMLDocument* answer, ctl::XMLDocument* request)
{
    AnswerWeb(found, answer, request, &CorvexShell::NotifyRefreshInbox);
}

void CorvexShell::OnMessagePosted(bool found, ctl::XMLDocument* request)
{
    // The message's content and recipient are taken out, so the answer does not send them back to
    // the client.
    request->RemoveValue("MSG.SUBJECT");
    request->RemoveValue("USER.ID");
    request->RemoveValue("MSG.BODY");
    if (found)
        request->SetValue("RET.VAL", std::int32_t{0});
    else
        SetResult(*request, NoInternet);
    NotifySendMessage(request);
}

void CorvexShell::SetUIReady(std::uint32_t connectionId, bool ready)
{
    // A call for a connection that is no longer the current one is ignored without an error.
    ctl::ScopedLock guard(lock_);
    if (Matches(connectionId))
        home_->SetUIReady(ready);
}

void CorvexShell::SetBusy(std::uint32_t connectionId, bool busy)
{
    ctl::ScopedLock guard(lock_);
    if (Matches(connectionId))
        home_->SetBusy(busy);
}

// Takes the connection out of use at once and leaves its end to the worker. From here on Matches
// fails for it, although the object lives until EndConnection runs.
void CorvexShell::DeleteConnection(ShellConnection* connection)
{
    {
        ctl::ScopedLock guard(lock_);
        if (home_ == connection)
            home_ = nullptr;
        // A connection already on its way out is not deleted twice.
        if (!connection || !ending_.insert(connection).second)
            return;
        // Checked and queued under the lock, so the worker cannot deregister between the test and
        // the push.
        if (worker_) {
            worker_->Queue().Push(new DeleteConnectionJob(connection));
            return;
        }
    }
    // Without the worker nobody else would ever end it.
    EndConnection(connection);
}

// Runs once per connection, because ending_ lets only the first DeleteConnection through. The
// pointer is invalid afterwards.
void CorvexShell::EndConnection(ShellConnection* connection)
{
    connection->Stop();
    // Forgotten and deleted under the lock: the address cannot come back in a
    // new connection before it has left the list.
    ctl::ScopedLock guard(lock_);
    ending_.erase(connection);
    delete connection;
}

void CorvexShell::RemoveCorvex(std::uint32_t connectionId)
{
    ctl::ScopedLock guard(lock_);
    // Passing home_ is fine although DeleteConnection clears it: the parameter is a copy of the
    // pointer.
    if (Matches(connectionId))
        DeleteConnection(home_);
}

void CorvexShell::SetConferencingDeviceAddress(const ctl::String& address)
{
    ctl::ScopedLock guard(lock_);
    deviceAddress_ = address;
}

ctl::String CorvexShell::ConferencingDeviceAddress()
{
    ctl::ScopedLock guard(lock_);
    // Returns a copy made under the lock, so a later change of address does not affect the caller.
    return deviceAddress_;
}

// A forwarder after Stop has nobody to deliver to: the document is freed.
#define CORVEX_SHELL_FORWARD(name, n, kind)                       \
    void CorvexShell::Notify##name(ctl::XMLDocument* document)    \
    {                                                             \
        if (CorvexAPIAdapter* adapter = adapter_)                 \
            adapter->Notify##name(document);                      \
        else                                                      \
            delete document;                                      \
    }
// Makes one Notify method per entry of the list; n and kind are accepted but not used. Each reads
// adapter_ once into a local, so test and call see the same pointer even if Stop clears it in
// between.
CORVEX_NOTIFICATIONS(CORVEX_SHELL_FORWARD)
#undef CORVEX_SHELL_FORWARD

}  // namespace corvex
