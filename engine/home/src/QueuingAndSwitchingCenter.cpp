#include "corvex/home/QueuingAndSwitchingCenter.h"

#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "corvex/home/ZarnoConnection.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/media/ConferenceManager.h"
#include "corvex/servers/zqk/Agent.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/Client.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/MediaRecords.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/shell/CorvexShell.h"

namespace {

// Result codes of the centre's own answers.
constexpr std::int32_t InternalError = 3;
constexpr std::int32_t NotLoggedIn = 8;
constexpr std::int32_t ActiveConference = 14;
constexpr std::int32_t CallNotAnswered = 104;
// The catalogue text that tells the user the site could not make the conference.
constexpr std::int32_t SiteCannotCreateConference = 108;
// The catalogue text that tells the user the conference lost its media server.
constexpr std::int32_t MediaServerLost = 109;

// Request ids the centre sets itself.
constexpr std::int32_t RidAccept = 6;
constexpr std::int32_t RidJoinConfirmed = 7;
constexpr std::int32_t RidJoinRefused = 8;
constexpr std::int32_t RidHangUp = 9;
constexpr std::int32_t RidWrapup = 10;

// Conference states in the documents.
constexpr std::int32_t StateOnHold = 4;
constexpr std::int32_t StateClosed = 7;

// Application and conference types, roles and reasons of the queue server.
constexpr std::uint16_t ContactCenterApplication = 1;
constexpr std::uint16_t CommunicationCenterApplication = 2;
constexpr std::uint16_t ClientAgentConference = 1;
constexpr std::uint16_t PbxConference = 3;
constexpr std::int32_t PrimaryAgentRole = 1;
constexpr std::uint16_t ClientLeftConference = 2;
// Leave reasons.
constexpr std::uint16_t TransferInitiated = 5;
constexpr std::uint16_t ConferenceOnHold = 6;
constexpr std::uint16_t SiteCannotCreate = 8;

// Whether the request names a conference (CONF.ID).
bool NamesConference(const ctl::XMLDocument& request)
{
    ctl::GlobalUniqueId conferenceId;
    try {
        request.GetValue("CONF.ID", conferenceId);
        return true;
    } catch (const ctl::XMLException&) {
        return false;
    }
}

cxa::ConferenceManager& Registry()
{
    return cxa::ConferenceManager::Instance();
}

void Log(const char* text)
{
    ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 0, ctl::String(text)));
}

// Work of the centre's that must run on the channel's worker, in order with
// the server's messages.
class WorkJob : public corvex::Job {
public:
    explicit WorkJob(std::function<void()> work) : work_(std::move(work)) {}
    void Execute(corvex::ProcessJob&) override { work_(); }
    bool IsDisposable() const override { return true; }

private:
    std::function<void()> work_;
};

// The line a joined conference is shown on, by the user's role and the
// conference's type.
constexpr std::int32_t LineOf(std::uint16_t role, std::uint16_t type)
{
    switch (role) {
    case 1:
        return (type == 1 || type == 4) ? 1 : (type == 2 ? 2 : 0);
    case 2:
        return type == 2 ? 1 : 0;
    case 3:
        return 1;
    case 4:
        return (type == 2 || type == 3) ? 1 : 0;
    case 5:
        return type == 1 ? 1 : 0;
    default:
        return 0;
    }
}

// The line the conference of a call the user places is shown on: the calling
// agent's of the internal conference (or of the PBX one; both give line 1).
constexpr std::int32_t CallerLine = LineOf(CallBook::CallerRole, 2);
static_assert(CallerLine == LineOf(CallBook::CallerRole, 3));

cxa::Conference RecordOf(const qsp::NewCallNotification& call)
{
    cxa::Conference record;
    record.conferenceId = call.ConferenceID;
    record.userId = call.CallerID;
    record.applicationType = call.ApplicationType;
    record.role = call.ConferenceRole;
    record.conferenceType = call.ConferenceType;
    record.lineFlag = call.IsSecondLineCall;
    record.line = call.IsSecondLineCall ? 2 : 1;
    record.requestId = call.RequestID;
    return record;
}

cxa::Conference RecordOf(const qsp::JoinConference& join)
{
    cxa::Conference record;
    record.conferenceId = join.ConferenceID;
    record.applicationType = join.ApplicationType;
    record.role = join.ConferenceRole;
    record.conferenceType = join.ConferenceType;
    record.line = LineOf(join.ConferenceRole, join.ConferenceType);
    record.requestId = join.RequestID;
    return record;
}

}  // namespace

QueuingAndSwitchingCenter::~QueuingAndSwitchingCenter()
{
    Disconnect();
}

void QueuingAndSwitchingCenter::Connect(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port,
                                        std::uint16_t tunnelPort)
{
    // An earlier channel holds a pointer to this centre: it ends first.
    Disconnect();
    const std::uint16_t userType = owner_.UserType();
    if (userType == NoQueueUser) {
        // This user type has no role on the queue server: the sign-in cannot
        // go on there.
        Log("The user's type has no queue-server role.");
        owner_.EndSignIn(ZarnoConnection::QueueServerFailed);
        return;
    }
    ZQKChannel* channel = nullptr;
    {
        ctl::ScopedLock guard(lock_);
        stopping_ = false;
        if (userType == ClientUser)
            channel = new Client(this);
        else
            channel = new Agent(this);
        if (channel->HasWorker()) {
            channel_ = channel;
            noChannel_.Reset();
        }
    }
    if (!channel->HasWorker()) {
        // Nobody else knows the channel and it has no socket yet.
        delete channel;
        owner_.EndSignIn(ZarnoConnection::QueueServerFailed);
        return;
    }
    channel->Queue().Push(new corvex::EstablishConnectionJob(host, tunnel != 0 ? tunnelPort : port, tunnel));
}

void QueuingAndSwitchingCenter::Disconnect()
{
    bool queued = false;
    {
        ctl::ScopedLock guard(lock_);
        if (channel_) {
            stopping_ = true;
            channel_->Queue().Push(&corvex::DisconnectJob::Instance());
            queued = true;
        }
    }
    Registry().RemoveAllOf(owner_.ConnectionId());
    book_.Clear();
    ClearJoins();
    // The channel's own time-outs (session start, sends and receives) bound
    // how long its worker can take to come to the disconnect.
    if (queued)
        noChannel_.Wait();
}

bool QueuingAndSwitchingCenter::HasChannel()
{
    ctl::ScopedLock guard(lock_);
    return channel_ != nullptr;
}

void QueuingAndSwitchingCenter::OnConnectionLost()
{
    // The centre's own close ends a session the owner is ending already.
    if (stopping_)
        return;
    owner_.OnSessionLost();
}

void QueuingAndSwitchingCenter::ResetChannel(ZQKChannel* channel)
{
    ctl::ScopedLock guard(lock_);
    if (channel_ == channel) {
        channel_ = nullptr;
        noChannel_.Set();
    }
}

bool QueuingAndSwitchingCenter::Queue(std::unique_ptr<ctl::XMLDocument>& request)
{
    ctl::ScopedLock guard(lock_);
    if (!channel_)
        return false;
    channel_->Queue().Push(new corvex::XMLJob(request.release()));
    return true;
}

void QueuingAndSwitchingCenter::NotConnected(ctl::XMLDocument& request)
{
    request.RemoveValue("RID");
    corvex::CorvexShell::SetResult(request, NotLoggedIn);
}

bool QueuingAndSwitchingCenter::SendRequest(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    if (Queue(document))
        return true;
    NotConnected(*document);
    owner_.OnLogOutAnswer(document.release());
    return false;
}

bool QueuingAndSwitchingCenter::SendRequest2(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    if (Queue(document))
        return true;
    NotConnected(*document);
    owner_.OnUserDataAnswer(document.release());
    return false;
}

void QueuingAndSwitchingCenter::SendCallRequest(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    // A request without its callee still goes out: the channel answers it
    // as invalid.
    ctl::String callee;
    try {
        document->GetValue("USER.ID", callee);
    } catch (const ctl::XMLException&) {
    }
    // A conference on hold blocks no call on the other line: the user may
    // call while the other party waits. The call's own conference is shown on
    // the caller's line, so a conference held there refuses it before anyone
    // is rung for a call that could not start. A call still unanswered counts
    // as a conference: its answer is the join of a conference that takes the
    // line a second call's would take.
    if (Registry().HasActive() || Registry().HoldsLine(owner_.ConnectionId(), CallerLine) || !book_.Place(callee)) {
        document->RemoveValue("RID");
        corvex::CorvexShell::SetResult(*document, ActiveConference);
    } else if (Queue(document)) {
        return;
    } else {
        book_.Drop();
        NotConnected(*document);
    }
    // The engine's own refusal names nobody.
    document->SetValue("USER.NAME", "");
    owner_.OnCallUserAnswer(document.release());
}

void QueuingAndSwitchingCenter::SendAccept(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    bool accepted = false;
    ctl::GlobalUniqueId conferenceId;
    document->GetValue("CONF.ACC", accepted);
    document->GetValue("CONF.ID", conferenceId);
    document->SetValue("RQ.ID", Registry().GetRequestId(conferenceId));
    if (!accepted)
        Forget(conferenceId);
    Queue(document);
}

void QueuingAndSwitchingCenter::SendWrapup(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    ctl::GlobalUniqueId conferenceId;
    document->GetValue("CONF.ID", conferenceId);
    Forget(conferenceId);
    Queue(document);
}

bool QueuingAndSwitchingCenter::SendTransfer(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    ctl::GlobalUniqueId conferenceId;
    ctl::GlobalUniqueId callerId;
    document->GetValue("CONF.ID", conferenceId);
    if (!Registry().GetUserId(conferenceId, callerId))
        return false;
    document->SetValue("CLR.ID", callerId);
    return Queue(document);
}

bool QueuingAndSwitchingCenter::Post(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    std::int32_t rid = 0;
    try {
        document->GetValue("RID", rid);
    } catch (const ctl::XMLException&) {
    }
    if (rid == RidHangUp)
        book_.HungUp(NamesConference(*document));
    return Queue(document);
}

void QueuingAndSwitchingCenter::PostQuietly(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    Queue(document);
}

bool QueuingAndSwitchingCenter::AnswerJoin(bool failed, const ctl::GlobalUniqueId& conferenceId)
{
    return PostJoinAnswer(failed, conferenceId, Registry().GetRequestId(conferenceId));
}

bool QueuingAndSwitchingCenter::PostJoinAnswer(bool failed, const ctl::GlobalUniqueId& conferenceId,
                                               std::uint32_t requestId)
{
    if (requestId == 0)
        return false;
    auto answer = std::make_unique<ctl::XMLDocument>();
    answer->SetValue("RID", failed ? RidJoinRefused : RidJoinConfirmed);
    answer->SetValue("CONF.ID", conferenceId);
    answer->SetValue("RQ.ID", requestId);
    return Queue(answer);
}

void QueuingAndSwitchingCenter::LeaveLostConference(const ctl::GlobalUniqueId& conferenceId, bool told)
{
    if (!Registry().Contains(conferenceId))
        return;
    // The user hears why before the line closes on the server's answer.
    if (!told)
        TellMediaLost();
    auto hangUp = ConferenceDocument(conferenceId);
    hangUp->SetValue("RID", RidHangUp);
    Queue(hangUp);
}

void QueuingAndSwitchingCenter::TellMediaLost()
{
    auto note = std::make_unique<ctl::XMLDocument>();
    note->SetValue("MSG.BODY", corvex::name_of(MediaServerLost));
    owner_.OnAPIMessage(note.release());
}

void QueuingAndSwitchingCenter::RefuseJoin(const ctl::GlobalUniqueId& conferenceId)
{
    // The conference is forgotten and its line closed before the refusal
    // goes out, so that nothing of it is left once the server has the
    // answer. No hang-up follows: the server's hang-up names no conference
    // and would end whatever call the user is in; the refusal is the answer.
    // Its media, when an earlier join opened them, close as the server's
    // leave would close them.
    const std::uint32_t requestId = Registry().GetRequestId(conferenceId);
    Forget(conferenceId);
    owner_.CloseMedia(conferenceId, false);
    LineClosed(conferenceId, StateClosed);
    PostJoinAnswer(true, conferenceId, requestId);
}

void QueuingAndSwitchingCenter::EndConferences()
{
    book_.Drop();
    ClearJoins();
    for (const cxa::Conference& conference : Registry().RemoveAllOf(owner_.ConnectionId())) {
        owner_.CloseMedia(conference.conferenceId, false);
        LineClosed(conference.conferenceId, StateClosed);
    }
}

void QueuingAndSwitchingCenter::ForgetConference(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> document(request);
    ctl::GlobalUniqueId conferenceId;
    document->GetValue("CONF.ID", conferenceId);
    // Forgotten before the client's next call can come, so that the call is
    // not refused for it.
    if (!Registry().Contains(conferenceId))
        return;
    const std::optional<std::uint32_t> join = JoinOf(conferenceId);
    const std::uint32_t requestId = Registry().GetRequestId(conferenceId);
    Forget(conferenceId);
    Log("A conference that never started is given up.");
    // The media centre is the worker's to start: closed there, a session
    // that a later join started on it cannot be taken for this one's.
    OnWorker([this, conferenceId] { owner_.CloseMedia(conferenceId, false); });
    // The server hears it ended for the user as it hears a conference the
    // engine refuses when it arrives: the join refused with its request id,
    // or the call no join followed declined. The user is out of it at both
    // ends, and nothing the server still sends of it is shown.
    if (join)
        PostJoinAnswer(true, conferenceId, *join);
    else
        PostDecline(conferenceId, requestId);
}

void QueuingAndSwitchingCenter::OnWorker(std::function<void()> work)
{
    ctl::ScopedLock guard(lock_);
    if (channel_)
        channel_->Queue().Push(new WorkJob(std::move(work)));
}

void QueuingAndSwitchingCenter::AnswerCall(const ctl::String& callee, std::int32_t code)
{
    auto answer = std::make_unique<ctl::XMLDocument>();
    answer->SetValue("USER.ID", callee);
    // The engine's own answer names nobody.
    answer->SetValue("USER.NAME", "");
    corvex::CorvexShell::SetResult(*answer, code);
    owner_.OnCallUserAnswer(answer.release());
}

void QueuingAndSwitchingCenter::Forget(const ctl::GlobalUniqueId& conferenceId)
{
    book_.Forgot(conferenceId);
    {
        ctl::ScopedLock guard(joinsLock_);
        std::erase_if(joins_, [&](const auto& join) { return join.first == conferenceId; });
    }
    Registry().Remove(conferenceId);
}

void QueuingAndSwitchingCenter::NoteJoin(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId)
{
    ctl::ScopedLock guard(joinsLock_);
    std::erase_if(joins_, [&](const auto& join) { return join.first == conferenceId; });
    joins_.emplace_back(conferenceId, requestId);
}

std::optional<std::uint32_t> QueuingAndSwitchingCenter::JoinOf(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(joinsLock_);
    for (const auto& [id, requestId] : joins_)
        if (id == conferenceId)
            return requestId;
    return std::nullopt;
}

void QueuingAndSwitchingCenter::ClearJoins()
{
    ctl::ScopedLock guard(joinsLock_);
    joins_.clear();
}

ctl::XMLDocument* QueuingAndSwitchingCenter::GetPropertyDocument()
{
    return owner_.GetPropertyDocument();
}

ctl::String QueuingAndSwitchingCenter::GetSiteName()
{
    return owner_.SiteName();
}

ctl::GlobalUniqueId QueuingAndSwitchingCenter::GetTicket()
{
    return owner_.Ticket();
}

void QueuingAndSwitchingCenter::SetMembership(bool contactCenter, bool communicationCenter,
                                              bool acceptsContactCenterCalls)
{
    owner_.SetMembership(contactCenter, communicationCenter, acceptsContactCenterCalls);
}

void QueuingAndSwitchingCenter::NotifyResult(std::int32_t type)
{
    // A channel the centre is closing reports its open sign-in as failed; the
    // owner stopped that sign-in itself and hears nothing of it.
    if (stopping_)
        return;
    owner_.EndSignIn(type);
}

void QueuingAndSwitchingCenter::ForwardLogOut(std::unique_ptr<ctl::XMLDocument> answer)
{
    owner_.OnLogOutAnswer(answer.release());
}

void QueuingAndSwitchingCenter::ForwardCallUserAnswer(std::unique_ptr<ctl::XMLDocument> answer)
{
    book_.Drop();
    owner_.OnCallUserAnswer(answer.release());
}

void QueuingAndSwitchingCenter::ForwardStatusAnswer(std::unique_ptr<ctl::XMLDocument> answer)
{
    owner_.OnStatusAnswer(answer.release());
}

void QueuingAndSwitchingCenter::ForwardUserDataAnswer(std::unique_ptr<ctl::XMLDocument> answer)
{
    owner_.OnUserDataAnswer(answer.release());
}

void QueuingAndSwitchingCenter::ForwardTransferResponse(std::unique_ptr<ctl::XMLDocument> answer)
{
    owner_.OnTransferAnswer(answer.release());
}

std::unique_ptr<ctl::XMLDocument> QueuingAndSwitchingCenter::ConferenceDocument(const ctl::GlobalUniqueId& conferenceId)
{
    auto document = std::make_unique<ctl::XMLDocument>();
    document->SetValue("CONF.ID", conferenceId);
    return document;
}

QueuingAndSwitchingCenter::NoLine QueuingAndSwitchingCenter::LineRefusal(std::int32_t line)
{
    if (line == 0)
        return NoLine::ForNone;
    // A conference on hold keeps its line: the user sees it there.
    return Registry().HoldsLine(owner_.ConnectionId(), line) ? NoLine::Taken : NoLine::None;
}

void QueuingAndSwitchingCenter::DeclineCall(const qsp::NewCallNotification& message)
{
    book_.Forgot(message.ConferenceID);
    PostDecline(message.ConferenceID, message.RequestID);
}

void QueuingAndSwitchingCenter::PostDecline(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId)
{
    auto decline = ConferenceDocument(conferenceId);
    decline->SetValue("RID", RidAccept);
    decline->SetValue("CONF.ACC", false);
    decline->SetValue("RQ.ID", requestId);
    Queue(decline);
}

// A conference new to the engine is shown on a line or refused at once: a
// call the user cannot take now, or whose line shows another conference, is
// declined before anything of it is kept, offered or not. Only the channel's
// worker adds conferences, in the server's order, and every line the client
// shows is one of the registry's until the line has closed; so the registry
// answers for the lines here.
void QueuingAndSwitchingCenter::OnNewCall(const qsp::NewCallNotification& message)
{
    if (!Registry().Contains(message.ConferenceID)) {
        const cxa::Conference record = RecordOf(message);
        if (owner_.IsBusy()) {
            // The user cannot take a call now: the engine declines it itself.
            DeclineCall(message);
            return;
        }
        if (LineRefusal(record.line) != NoLine::None) {
            Log("A call for a line that shows a conference is declined.");
            DeclineCall(message);
            return;
        }
        Registry().AddFromCall(record, owner_.ConnectionId());
    }
    const bool offered =
        !message.IsTransfered &&
        ((message.ApplicationType == ContactCenterApplication && message.ConferenceType == ClientAgentConference &&
          owner_.ContactCenterCallsOffered()) ||
         (message.ApplicationType == CommunicationCenterApplication && message.ConferenceType == PbxConference));
    auto document = ConferenceDocument(message.ConferenceID);
    document->SetValue("APP.TYPE", message.ApplicationType);
    document->SetValue("CONF.TYPE", message.ConferenceType);
    document->SetValue("CONF.ROLE", message.ConferenceRole);
    document->SetValue("LINE", static_cast<std::int32_t>(message.IsSecondLineCall ? 2 : 1));
    if (!offered) {
        owner_.OnConferenceData(document.release());
        return;
    }
    ctl::String description;
    ctl::String name;
    if (message.ConferenceType == PbxConference) {
        // Only a caller record names the caller; any other leaves both empty.
        if (const auto* caller = dynamic_cast<const qsp::CallerData*>(message.Media.get())) {
            description = caller->Description;
            name = caller->Name;
        }
    }
    document->SetValue("CONF.DESC", description);
    document->SetValue("USER.NAME", name);
    document->SetValue("USER.ID", message.CallerID);
    owner_.OnCallOffered(document.release());
}

// A conference the engine does not know yet is shown on the line its role and
// type give, or refused before anything of it is kept or opened: a line that
// shows another conference (a call ringing there, one the user is in, one on
// hold), no line at all, or an application whose media no line carries. The
// user would never see it, and it would block every later call.
void QueuingAndSwitchingCenter::OnJoinConference(const qsp::JoinConference& message)
{
    const bool known = Registry().Contains(message.ConferenceID);
    // The join of the user's own call answers it, shown or refused.
    const std::optional<ctl::String> call = book_.AnsweredByJoin(known, message.ConferenceRole);
    if (known) {
        Registry().SetRequestId(message.ConferenceID, message.RequestID);
        // The server has the user in it again: back from hold.
        Registry().SetHeld(message.ConferenceID, false);
    } else {
        const cxa::Conference record = RecordOf(message);
        const NoLine refusal =
            ZarnoConnection::CarriesMedia(message.ApplicationType) ? LineRefusal(record.line) : NoLine::ForNone;
        if (refusal != NoLine::None) {
            Log(refusal == NoLine::Taken ? "A join for a line that shows a conference is refused."
                                         : "A join that no line can show is refused.");
            book_.Forgot(message.ConferenceID);
            PostJoinAnswer(true, message.ConferenceID, message.RequestID);
            // The user's own call is over: the caller hears why.
            if (call)
                AnswerCall(*call, refusal == NoLine::Taken ? ActiveConference : InternalError);
            return;
        }
        Registry().AddFromMediaServerData(record, owner_.ConnectionId());
        auto document = ConferenceDocument(message.ConferenceID);
        document->SetValue("APP.TYPE", message.ApplicationType);
        document->SetValue("CONF.TYPE", message.ConferenceType);
        document->SetValue("CONF.ROLE", message.ConferenceRole);
        document->SetValue("LINE", record.line);
        owner_.OnConferenceData(document.release());
    }
    NoteJoin(message.ConferenceID, message.RequestID);
    // Only a conference the engine knew already can reach here with an
    // application no line's media carry: one join of it opened its line.
    if (!owner_.ConnectMedia(message))
        RefuseJoin(message.ConferenceID);
}

void QueuingAndSwitchingCenter::LineClosed(const ctl::GlobalUniqueId& conferenceId, std::int32_t state)
{
    auto document = ConferenceDocument(conferenceId);
    document->SetValue("CONF.ST", state);
    owner_.OnLineState(document.release());
}

void QueuingAndSwitchingCenter::OnLeaveConference(const qsp::LeaveConference& message)
{
    const ctl::GlobalUniqueId& id = message.ConferenceID;
    // The server ends a conference the user never joined nor was shown: the
    // call the user placed, not answered. The caller hears why.
    const bool known = Registry().SetRequestId(id, message.RequestID);
    if (const std::optional<ctl::String> call = book_.AnsweredByEnd(known, id))
        AnswerCall(*call, message.Reason == SiteCannotCreate ? SiteCannotCreateConference : CallNotAnswered);
    bool detach = false;
    switch (message.Reason) {
    case 1:  // the primary agent, the caller, the invited or the contacted agent left
    case 2:
    case 3:
    case 4:
    case 8:  // the site could not make the conference
    case 9:  // the conference waits
        break;
    case 5:  // the call is being transferred
        detach = true;
        break;
    case 6:  // held: only the primary agent's line shows it
        if (Registry().GetRole(id) != PrimaryAgentRole)
            return;
        detach = true;
        break;
    default:  // no reason, the server shuts down, or one this engine does not know
        return;
    }
    // Forgotten before the user hears of it, so that a call the user places
    // on seeing the line close is not refused for this conference. One on
    // hold stays: its line still shows it, until the user returns to it or
    // it ends.
    if (message.Reason == ConferenceOnHold)
        Registry().SetHeld(id, true);
    else
        Forget(id);
    if (message.Reason == TransferInitiated) {
        auto answer = ConferenceDocument(id);
        answer->SetValue("RET.VAL", std::int32_t{0});
        answer->SetValue("RET.DESC", "");
        owner_.OnTransferAnswer(answer.release());
    }
    LineClosed(id, message.Reason == ConferenceOnHold ? StateOnHold : StateClosed);
    if (message.Reason == SiteCannotCreate) {
        auto note = std::make_unique<ctl::XMLDocument>();
        note->SetValue("MSG.BODY", corvex::name_of(SiteCannotCreateConference));
        owner_.OnAPIMessage(note.release());
    }
    owner_.CloseMedia(id, detach);
}

void QueuingAndSwitchingCenter::OnConferenceRoster(const qsp::ConferenceRoster& message)
{
    auto document = ConferenceDocument(message.ConferenceID);
    document->SetValue("CONF.TR", message.IsConferenceInTransfer);
    document->SetValue("CONF.HOLD", message.HoldOnActive);
    document->SetValue("CONF.WAIT", message.IsConferenceOnWait);
    document->SetValue("USER.COUNT", static_cast<std::uint32_t>(message.Participants.Count()));
    std::uint32_t n = 0;
    for (const qsp::ParticipantData& participant : message.Participants) {
        ++n;
        ctl::String key;
        document->SetValue(key.Format("USER.ID.%u", n), participant.UserID);
        document->SetValue(key.Format("USER.FNAME.%u", n), participant.FirstName);
        document->SetValue(key.Format("USER.LNAME.%u", n), participant.LastName);
        document->SetValue(key.Format("CONF.ROLE.%u", n), participant.Role);
        document->SetValue(key.Format("CONF.VOICE.%u", n), participant.CanUseVoice);
        document->SetValue(key.Format("CONF.VIDEO.%u", n), participant.CanUseVideo);
        document->SetValue(key.Format("CONF.DATA.%u", n), participant.CanUseData);
    }
    owner_.OnRosterChanged(document.release());
}

void QueuingAndSwitchingCenter::OnConferenceWrapupRequest(const qsp::ConferenceWrapupRequest& message)
{
    if (!Registry().Contains(message.ConferenceID)) {
        // The conference has left its line: no client can wrap it up any
        // more. The server gets the empty wrap-up (no status, no texts) that
        // ends its wait.
        auto empty = ConferenceDocument(message.ConferenceID);
        empty->SetValue("RID", RidWrapup);
        empty->SetValue("WSTATUS", std::uint32_t{0});
        empty->SetValue("MSG.SUBJECT", "");
        empty->SetValue("MSG.NOTE", "");
        Queue(empty);
        return;
    }
    auto document = ConferenceDocument(message.ConferenceID);
    document->SetValue("CONF.TYPE", message.ConferenceType);
    owner_.CloseMedia(message.ConferenceID, false);
    owner_.OnWrapupRequest(document.release());
}

void QueuingAndSwitchingCenter::OnOnlineStatusUpdate(const qsp::OnlineStatusUpdate& message)
{
    auto document = std::make_unique<ctl::XMLDocument>();
    document->SetValue("USER.COUNT", message.Count);
    document->SetValue("USER.DATA", message.Data);
    owner_.OnOnlineStatusChanged(document.release());
}

void QueuingAndSwitchingCenter::OnReturnToClientRejected(const qsp::ReturnToClientRejected& message)
{
    if (message.Reason != ClientLeftConference || !Registry().Contains(message.ConferenceID))
        return;
    Forget(message.ConferenceID);
    LineClosed(message.ConferenceID, StateClosed);
    owner_.CloseMedia(message.ConferenceID, false);
}
