#include "corvex/home/HomeConnection.h"

#include <memory>

#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "corvex/log/LogInfo.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/shell/CorvexShell.h"

namespace {

// The session's end without a sign-out: the queue server's connection closed.
constexpr std::int32_t SessionLost = 6005;

// Request ids the home connection sets itself.
constexpr std::int32_t RidStatus = 3;
constexpr std::int32_t RidGlimraStart = 100;
constexpr std::int32_t RidGlimraStartAnswer = 101;
constexpr std::int32_t RidGlimraStopAnswer = 103;
constexpr std::int32_t RidGlimraInvitation = 104;
constexpr std::int32_t RidGlimraJoin = 105;
constexpr std::int32_t RidGlimraParams = 107;
constexpr std::int32_t RidGlimraParamsChanged = 108;

// What the sign-in answer must never carry back to a client: the credentials,
// the new password and the request id.
constexpr const char* kSecretKeys[] = {"UID", "PWD", "NPWD", "PWDV", "RID"};

void Report(const char* text)
{
    ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 0, ctl::String(text)));
}

}  // namespace

HomeConnection::HomeConnection(std::uint32_t cxId, std::uint32_t conId, corvex::CorvexShell& shell)
    : ZarnoConnection(cxId, conId, shell)
{
}

HomeConnection::~HomeConnection()
{
    // The channels and the media side call this object's operations until
    // they are gone.
    mediaCenter_.Detach();
    controlCenter_.Disconnect();
    queueCenter_.Disconnect();
}

std::int32_t HomeConnection::ResultCode(std::int32_t type)
{
    switch (type) {
    case SignedIn:
        return 0;
    case NoDocument:
        return 3;
    case AlreadySigningIn:
    case AlreadyRegistered:
        return 2;
    case GatekeeperFailed:
    case BadRequest:
        return 6;
    case QueueServerFailed:
        return 7;
    case NoGroup:
        return 9;
    case VersionTooOld:
        return 10;
    default:
        return 1;
    }
}

void HomeConnection::OnResult(std::int32_t type)
{
    const State state = state_;
    if (type == BadRequest && (state == Registering || state == SigningIn)) {
        // A step runs on another thread and still uses the property document:
        // that step ends the sign-in with this result when it ends.
        faultPending_ = true;
        return;
    }
    EndSignIn(type);
}

void HomeConnection::EndSignIn(std::int32_t type)
{
    // A bad request that came while the step ran ends the sign-in, whatever
    // the step's own outcome.
    if (faultPending_)
        type = BadRequest;
    std::unique_ptr<ctl::XMLDocument> answer = TakePropertyDocument();
    if (!answer)
        return;  // the sign-in was answered already; a late result changes nothing
    for (const char* key : kSecretKeys)
        answer->RemoveValue(key);
    if (type == SignedIn) {
        if (contactCenterMember_)
            line1_ = {true, true, true};
        if (communicationCenterMember_)
            line2_ = {true, true, true};
        answer->SetValue("RET.VAL", std::int32_t{0});
        answer->SetValue("USER.ID", userId_);
        signedIn_ = true;
        shell_.NotifyLogIn(answer.release());
        return;
    }
    corvex::CorvexShell::SetResult(*answer, ResultCode(type));
    if (type == VersionTooOld)
        answer->SetValue("APP.AVER", availableVersion_);
    // The shell lets go of the connection before the client hears of the
    // failure, so that a new sign-in the client starts at once is not taken
    // for this one. Nothing of this object is used after that.
    corvex::CorvexShell& shell = shell_;
    shell.DeleteConnection(this);
    shell.NotifyLogIn(answer.release());
}

void HomeConnection::OnRegistered()
{
    ctl::XMLDocument* properties = GetPropertyDocument();
    if (!properties) {
        EndSignIn(GatekeeperFailed);
        return;
    }
    if (faultPending_) {
        EndSignIn(BadRequest);
        return;
    }
    bool changePassword = false;
    try {
        ctl::String first;
        ctl::String last;
        properties->GetValue("USER.PWC", changePassword);
        properties->GetValue("USER.FNAME", first);
        properties->GetValue("USER.LNAME", last);
        displayName_ = first + " " + last;
    } catch (const ctl::XMLException& error) {
        ctl::ReportCenter::Dispatch(error);
        EndSignIn(GatekeeperFailed);
        return;
    }
    if (!changePassword) {
        ConnectQueueServer();
        return;
    }
    state_ = WaitingForPassword;
    auto notice = new ctl::XMLDocument;
    notice->SetValue("CX.ID", cxId_);
    notice->SetValue("CON.ID", conId_);
    shell_.NotifyChangePassword(notice);
}

void HomeConnection::ChangePassword(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    ctl::XMLDocument* properties = GetPropertyDocument();
    if (state_ != WaitingForPassword || !properties) {
        OnResult(BadRequest);
        return;
    }
    try {
        ctl::MemoryBuffer newPassword;
        bool confirmed = false;
        document->GetValue("NPWD", newPassword);
        document->GetValue("PWDV", confirmed);
        properties->SetValue("NPWD", newPassword);
        properties->SetValue("PWDV", confirmed);
    } catch (const ctl::XMLException& error) {
        ctl::ReportCenter::Dispatch(error);
        OnResult(BadRequest);
        return;
    }
    ConnectQueueServer();
}

void HomeConnection::SetUIReady(bool ready)
{
    ZarnoConnection::SetUIReady(ready);
    if (!ready)
        return;
    // The first availability announces the user in every centre it belongs
    // to; the server's answer to it is not reported.
    reportStatusAnswers_ = false;
    auto request = new ctl::XMLDocument;
    request->SetValue("CX.ID", cxId_);
    request->SetValue("CON.ID", conId_);
    request->SetValue("RID", RidStatus);
    request->SetValue("CONT.MEMBER", contactCenterMember_.load());
    request->SetValue("COMM.MEMBER", communicationCenterMember_.load());
    request->SetValue("CONT.AVAIL", contactCenterMember_.load());
    request->SetValue("COMM.AVAIL", communicationCenterMember_.load());
    queueCenter_.SendRequest(request);
}

void HomeConnection::SetBusy(bool busy)
{
    ctl::ScopedLock guard(lock_);
    busy_ = busy;
}

bool HomeConnection::IsBusy()
{
    ctl::ScopedLock guard(lock_);
    return busy_;
}

void HomeConnection::SetMembership(bool contactCenter, bool communicationCenter, bool acceptsContactCenterCalls)
{
    contactCenterMember_ = contactCenter;
    communicationCenterMember_ = communicationCenter;
    contactCenterCallsOffered_ = acceptsContactCenterCalls;
}

void HomeConnection::Take(Route route, ctl::XMLDocument* request)
{
    try {
        Dispatch(route, request);
    } catch (const ctl::XMLException& error) {
        // Only the accept, wrap-up and transfer steps read keys before they
        // post, and the document is theirs: they are dropped, with a report.
        ctl::ReportCenter::Dispatch(error);
    }
}

void HomeConnection::Dispatch(Route route, ctl::XMLDocument* request)
{
    switch (route) {
    case Route::ChangePassword:
        ChangePassword(request);
        return;
    case Route::ForwardToCenter:
        queueCenter_.PostQuietly(request);
        return;
    case Route::CenterRequest:
        queueCenter_.SendRequest(request);
        return;
    case Route::SendStatus:
        request->SetValue("CONT.MEMBER", contactCenterMember_.load());
        request->SetValue("COMM.MEMBER", communicationCenterMember_.load());
        queueCenter_.SendRequest(request);
        return;
    case Route::ForwardCallUser:
        queueCenter_.SendCallRequest(request);
        return;
    case Route::ForwardAccept:
        queueCenter_.SendAccept(request);
        return;
    case Route::ForwardLineRequest:
        queueCenter_.Post(request);
        return;
    case Route::ForwardWrapup:
        queueCenter_.SendWrapup(request);
        return;
    case Route::ForgetConference:
        queueCenter_.ForgetConference(request);
        return;
    case Route::ForwardTransfer:
        queueCenter_.SendTransfer(request);
        return;
    case Route::SendRequest:
        queueCenter_.SendRequest2(request);
        return;
    case Route::StartGlimra:
        cxa::ApplicationSharing::Instance().SetUserName(displayName_);
        request->SetValue("RID", RidGlimraStart);
        mediaCenter_.Control().SendRequest(request);
        return;
    case Route::GlimraStopRequest:
    case Route::MediaRequest:
        mediaCenter_.Control().SendRequest(request);
        return;
    case Route::JoinGlimra:
        request->SetValue("RID", RidGlimraJoin);
        mediaCenter_.Control().SendRequest(request);
        cxa::ApplicationSharing::Instance().StartDisplay();
        return;
    case Route::ChangeGlimraParams:
        cxa::ApplicationSharing::Instance().SetUserName(displayName_);
        request->SetValue("RID", RidGlimraParams);
        request->SetValue("USER.NAME", displayName_);
        mediaCenter_.Control().SendRequest(request);
        return;
    }
    Report("Home connection: a request of an unknown route is dropped.");
    delete request;
}

void HomeConnection::OnGlimraAnswer(ctl::XMLDocument* answer)
{
    std::unique_ptr<ctl::XMLDocument> document(answer);
    std::int32_t rid = 0;
    try {
        document->GetValue("RID", rid);
    } catch (const ctl::XMLException& error) {
        ctl::ReportCenter::Dispatch(error);
        return;
    }
    document->RemoveValue("RID");
    auto& sharing = cxa::ApplicationSharing::Instance();
    switch (rid) {
    case RidGlimraStartAnswer: {
        std::int32_t result = -1;
        try {
            document->GetValue("RET.VAL", result);
        } catch (const ctl::XMLException& error) {
            ctl::ReportCenter::Dispatch(error);
        }
        OnGlimraStarted(document.release());
        if (result == 0)
            sharing.StartCapture();
        return;
    }
    case RidGlimraStopAnswer:
        if (sharing.IsCapturing())
            sharing.StopCapture();
        else if (sharing.IsDisplaying())
            sharing.StopDisplay();
        OnGlimraStopped(document.release());
        return;
    case RidGlimraInvitation:
        OnGlimraInvited(document.release());
        return;
    case RidGlimraParamsChanged:
        OnGlimraParamsChanged(document.release());
        return;
    default:
        return;
    }
}

void HomeConnection::Forward(ctl::XMLDocument* document, void (corvex::CorvexShell::*notify)(ctl::XMLDocument*))
{
    document->SetValue("CON.ID", conId_);
    document->SetValue("CX.ID", cxId_);
    corvex::CorvexShell& shell = shell_;
    (shell.*notify)(document);
}

void HomeConnection::OnStatusAnswer(ctl::XMLDocument* document)
{
    if (!reportStatusAnswers_.exchange(true)) {
        delete document;
        return;
    }
    Forward(document, &corvex::CorvexShell::NotifyChangeAvailableStatus);
}

void HomeConnection::OnCallUserAnswer(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyCallUserResponse);
}

void HomeConnection::OnTransferAnswer(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyTransferResponse);
}

void HomeConnection::OnCallOffered(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyAcceptCall);
}

void HomeConnection::OnWrapupRequest(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyConferenceWrapupRequest);
}

void HomeConnection::OnUserDataAnswer(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyUpdateUserData);
}

void HomeConnection::OnSessionLost()
{
    // A sign-out the client asked for was answered already.
    if (!signedIn_.exchange(false))
        return;
    Report("Home connection: the queue server's connection was lost; the session ends.");
    auto notice = new ctl::XMLDocument;
    corvex::CorvexShell::SetResult(*notice, SessionLost);
    OnLogOutAnswer(notice);
}

void HomeConnection::OnLogOutAnswer(ctl::XMLDocument* document)
{
    signedIn_ = false;
    // The session is over, whether the user signed out or it was lost: no
    // server ends the conferences it leaves, so they end here, before the
    // client hears that it is signed out, and no line stays open.
    queueCenter_.EndConferences();
    // As with a failed sign-in: the connection is off the shell before the
    // client hears that it signed out, so its next request is not routed here.
    document->SetValue("CON.ID", conId_);
    document->SetValue("CX.ID", cxId_);
    corvex::CorvexShell& shell = shell_;
    shell.DeleteConnection(this);
    shell.NotifyLogOut(document);
}

void HomeConnection::OnConferenceData(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyConferenceData);
}

void HomeConnection::OnAPIMessage(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyAPIMessage);
}

void HomeConnection::OnRosterChanged(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyConferenceStatusChanged);
}

void HomeConnection::OnOnlineStatusChanged(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyOnlineStatusChanged);
}

void HomeConnection::OnLineState(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyConferenceLineState);
}

void HomeConnection::OnGlimraStarted(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyGlimraStart);
}

void HomeConnection::OnGlimraStopped(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyGlimraStop);
}

void HomeConnection::OnGlimraInvited(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyGlimraInvite);
}

void HomeConnection::OnGlimraParamsChanged(ctl::XMLDocument* document)
{
    Forward(document, &corvex::CorvexShell::NotifyGlimraParamsChanged);
}
