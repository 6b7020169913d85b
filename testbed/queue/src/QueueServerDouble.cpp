/*
 * Keeps the shared state of a scripted queue server: what its sessions received, the calls between
 * signed-in users, and the conference counter. Sessions report in through Record and the call
 * methods, which look a user up among the started sessions and send the resulting frames to the
 * other side. A call moves from OfferCall through AnswerCall to ConfirmJoin and is dropped by
 * EndCall or SessionEnded. Command lets a test send the same messages by hand, outside that call
 * list. This state is guarded by the host's one recursive mutex, because the methods that hold it
 * call each other.
 */
#include "testbed/queue/QueueServerDouble.h"

#include <cctype>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <sstream>

#include "ctl/GlobalUniqueId.h"
#include "QueueSession.h"
#include "testbed/common/Records.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/MediaRecords.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/ZQKConferenceValues.h"
#include "corvex/servers/zqk/ZQKCodec.h"

namespace testbed {

namespace {

// Ids are kept as text in the scenario and in calls, and are parsed here when they go into a
// message or are compared with an id taken from one.
ctl::GlobalUniqueId Guid(const std::string& text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text.c_str());
    return id;
}

// Used by both newcall and the roster, so the outside caller a call announces is the same
// participant the roster lists later.
const char* const CallerId = "CA11E500-0000-4000-8000-000000000001";

// The caller record an offered call carries (its MediaType names the kind).
std::unique_ptr<qsp::MediaData> CallerRecord(const std::string& name, const char* description)
{
    auto record = std::make_unique<qsp::CallerData>();
    record->Name = name;
    record->Description = description;
    return record;
}

// The id is passed as text and parsed here; voice and video are switched on whatever the role.
qsp::ParticipantData Participant(const char* first, const char* last, const char* id, std::uint16_t role)
{
    qsp::ParticipantData participant;
    participant.FirstName = first;
    participant.LastName = last;
    participant.UserID = Guid(id);
    participant.Role = role;
    participant.CanUseVoice = true;
    participant.CanUseVideo = true;
    return participant;
}

}  // namespace

// The factory captures this double and names host_ while host_ is still being constructed, so it
// must not run before the constructor is done. Each session it makes keeps a reference to both.
QueueServerDouble::QueueServerDouble(QueueScenario scenario)
    : scenario_(std::move(scenario)), host_([this] { return std::make_unique<QueueSession>(*this, host_); })
{
    // faults_ is declared after host_ and so does not exist yet when host_ is initialised; it can
    // be wired up only here in the body.
    host_.SetFaults(&faults_);
    faults_.OnDrop([this] { return host_.DropAll(); });
    faults_.OnStallEnd([this] { host_.ReleaseHeld(); });
}

QueueServerDouble::~QueueServerDouble()
{
    // The fault callbacks call into host_, so they are stopped first. The host must then stop
    // before the members are destroyed: the records, the calls and faults_ are declared after
    // host_ and go before it, while its sessions still report to them.
    faults_.Stop();
    host_.Stop();
}

void QueueServerDouble::Start(std::uint16_t tunnelChannel)
{
    host_.Start(tunnelChannel);
}

std::vector<QueueServerDouble::Received> QueueServerDouble::Messages()
{
    // The list is copied while the lock is held, so the caller can walk the result while sessions
    // go on recording.
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return messages_;
}

std::size_t QueueServerDouble::Count(std::uint16_t id)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::size_t count = 0;
    for (const Received& message : messages_)
        count += message.id == id;
    return count;
}

std::vector<QueueServerDouble::LoginCheck> QueueServerDouble::Checks()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return checks_;
}

std::size_t QueueServerDouble::Connections()
{
    return host_.Connections();
}

std::size_t QueueServerDouble::StartedSessions()
{
    // Counted afresh from the host's sessions at each call; there is no stored counter to keep in
    // step.
    std::size_t count = 0;
    ForEachSession([&](QueueSession&) { ++count; });
    return count;
}

void QueueServerDouble::NoteChange()
{
    host_.NoteChange();
}

std::size_t QueueServerDouble::Closes()
{
    return host_.Closes();
}

std::size_t QueueServerDouble::SessionsHeld()
{
    return host_.Sessions();
}

bool QueueServerDouble::WaitUntil(const std::function<bool(QueueServerDouble&)>& condition,
                                  std::chrono::milliseconds limit)
{
    return host_.WaitUntil([&] { return condition(*this); }, limit);
}

void QueueServerDouble::SetRecordLimit(std::size_t limit)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    // Nothing is trimmed here. A lower limit takes effect on each list when the next entry of its
    // kind is recorded.
    recordLimit_ = limit;
}

void QueueServerDouble::Record(Received message)
{
    host_.Update([&] {
        messages_.push_back(std::move(message));
        // Trimming follows the append, so the limit is applied with the new message already in the
        // list.
        KeepLast(messages_, recordLimit_);
    });
}

void QueueServerDouble::Record(LoginCheck check)
{
    host_.Update([&] {
        checks_.push_back(std::move(check));
        KeepLast(checks_, recordLimit_);
    });
}

// Advances the counter and formats it, under one hold of the lock, so two callers cannot get the
// same id. LastConference locks again, which needs the mutex to be recursive.
std::string QueueServerDouble::NewConference()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    ++conferences_;
    return LastConference();
}

// Rebuilds the id from the counter instead of storing it: after 26 conferences the last group is
// 00000000001A. Before the first NewConference the group is all zeros, an id that was never handed
// out.
std::string QueueServerDouble::LastConference()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    char text[40];
    // The text is 36 characters plus the terminator whatever the counter, since the 12-digit
    // padding is wider than a 32-bit value needs; the buffer of 40 holds it.
    std::snprintf(text, sizeof text, "C0FE0000-0000-4000-8000-%012X", static_cast<unsigned>(conferences_));
    return text;
}

// Connections without a session key are passed over, so the messages sent through here go only to
// clients that have been given one.
void QueueServerDouble::ForEachSession(const std::function<void(QueueSession&)>& action)
{
    host_.ForEach<QueueSession>([&](QueueSession& session) {
        if (session.Started())
            action(session);
    });
}

// The one message object goes to each connection unchanged, so its RequestID is the same for all
// of them. The call methods build a message per session instead and take the id from NextRequest.
std::size_t QueueServerDouble::Broadcast(qsp::ZQKMessage& message)
{
    std::size_t count = 0;
    ForEachSession([&](QueueSession& session) {
        session.SendFrame(message);
        ++count;
    });
    return count;
}

// Without a conference a new id is drawn, which also makes it the one LastConference names, so a
// later roster or leave command refers to this join.
void QueueServerDouble::MakeJoin(qsp::JoinConference& message, std::uint16_t applicationType, std::uint16_t role,
                                 std::uint16_t type, std::uint32_t requestId, const std::string& conference)
{
    message.GCCID = 1;
    message.ConferenceID = Guid(conference.empty() ? NewConference() : conference);
    message.MediaHostIPAddress = scenario_.mediaHost;
    message.MediaControlChannelPort = scenario_.mediaPort;
    // Two similar fields: this one takes the port of the tunnel itself, while TunnelPort below
    // takes the channel inside it.
    message.MediaControlChannelPortTunnel = scenario_.mediaTunnelPort;
    message.TunnelPort = scenario_.mediaTunnel;
    message.ApplicationType = applicationType;
    message.ConferenceRole = role;
    message.ConferenceType = type;
    message.RequestID = requestId;
    message.NumOfActiveLines = 1;
}

void QueueServerDouble::MakeRoster(qsp::ConferenceRoster& message, const std::string& conference)
{
    message.ConferenceID = Guid(conference);
    message.Participants.Add(Participant("Alice", "Liddell", "12345678-9ABC-DEF0-1234-56789ABCDEF0", 1));
    message.Participants.Add(Participant("Carl", "Caller", CallerId, 5));
}

// Matches the user on either side of a call; without a conference the first call of the user is
// taken, and OfferCall lets a user have only one. The pointer goes into userCalls_, so it is valid
// only under the lock and until the list is added to or erased from.
QueueServerDouble::UserCall* QueueServerDouble::FindCall(const std::string& user,
                                                        const ctl::GlobalUniqueId* conference)
{
    for (UserCall& call : userCalls_) {
        if ((call.caller == user || call.callee == user) && (!conference || Guid(call.conference) == *conference))
            return &call;
    }
    return nullptr;
}

// Runs the action at most once, on the first session signed in as the user and not signed off. The
// walk cannot be cut short, hence the check of found. An action that does nothing turns this into
// a test of presence.
bool QueueServerDouble::SendToUser(const std::string& user, const std::function<void(QueueSession&)>& send)
{
    bool found = false;
    ForEachSession([&](QueueSession& session) {
        if (!found && session.User() && !session.SignedOff() && session.User()->id == user) {
            send(session);
            found = true;
        }
    });
    return found;
}

// Finds both users, clears out dead calls, then sends the offer and keeps the call for AnswerCall.
// It returns false when the caller is not signed in, the callee is unknown or has no session, or
// either is busy.
bool QueueServerDouble::OfferCall(QueueSession& caller, const ctl::GlobalUniqueId& callee)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    const QueueUser* from = caller.User();
    const QueueUser* to = nullptr;
    for (const QueueUser& user : scenario_.users) {
        if (Guid(user.id) == callee)
            to = &user;
    }
    // A call whose users left without hanging up is over.
    auto present = [&](const std::string& user) { return SendToUser(user, [](QueueSession&) {}); };
    // Must come before the FindCall checks below, which would otherwise find the dead call and
    // refuse the user a new one.
    std::erase_if(userCalls_, [&](const UserCall& call) { return !present(call.caller) || !present(call.callee); });
    // A user calling itself, or in a call already, is answered the old way.
    if (!from || !to || to == from || FindCall(from->id) || FindCall(to->id))
        return false;
    // The conference number is used up even when the offer then fails, so ids may have gaps. The
    // callee's connection is filled in below, once it is known which session takes the offer.
    UserCall call{NewConference(), from->id, to->id, &caller};
    const bool offered = SendToUser(to->id, [&](QueueSession& session) {
        call.calleeSession = &session;
        qsp::NewCallNotification message;
        message.ConferenceID = Guid(call.conference);
        message.CallerID = Guid(from->id);
        message.ApplicationType = qsp::ZQKConference::eATCommunicationCenter;
        message.ConferenceRole = qsp::ZQKConference::eRolePrimaryAgent;
        // A communication-centre call reaches the user as a PBX call.
        message.ConferenceType = qsp::ZQKConference::eCTPBX;
        message.RequestID = session.NextRequest();
        message.Media = CallerRecord(from->firstName + " " + from->lastName, "Internal call");
        session.SendFrame(message);
    });
    // The call is stored after its notification was sent, yet a quick answer cannot miss it:
    // AnswerCall needs the lock that is held here.
    if (offered)
        userCalls_.push_back(std::move(call));
    return offered;
}

// Only the callee can answer, and only once: the caller's own session, an unknown conference or a
// repeated accept gives false and changes nothing.
bool QueueServerDouble::AnswerCall(QueueSession& callee, const ctl::GlobalUniqueId& conference, bool accept)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    UserCall* call = callee.User() ? FindCall(callee.User()->id, &conference) : nullptr;
    if (!call || call->callee != callee.User()->id || call->accepted)
        return false;
    if (!accept) {
        // Copied out first, because call points into the list that the next line erases from.
        const std::string caller = call->caller;
        std::erase_if(userCalls_, [&](const UserCall& c) { return &c == call; });
        SendToUser(caller, [&](QueueSession& session) {
            qsp::CallAgentRejected message;
            // The callee declined: to the caller the user is busy.
            message.Reason = 4;  // eAgentIsBusy
            message.AgentID = Guid(callee.User()->id);
            message.CalledName = callee.User()->firstName;
            message.Message = "The call was not accepted";
            session.SendFrame(message);
        });
        return true;
    }
    call->accepted = true;
    // Both join the one conference, as each would join a call of its own: the
    // caller as the calling agent of an internal call, the callee as the
    // primary agent of the PBX call it was offered.
    const std::tuple<const std::string*, std::uint16_t, std::uint16_t> sides[] = {
        {&call->caller, qsp::ZQKConference::eRoleCallerAgent, qsp::ZQKConference::eCTInternal},
        {&call->callee, qsp::ZQKConference::eRolePrimaryAgent, qsp::ZQKConference::eCTPBX}};
    // Passing the call's conference keeps MakeJoin from drawing a new id for each side, so both
    // land in the same one. Each gets a request id of its own session. A side that is no longer
    // signed in is passed over, and the result is still true.
    for (const auto& side : sides) {
        const std::uint16_t role = std::get<1>(side), type = std::get<2>(side);
        SendToUser(*std::get<0>(side), [&](QueueSession& session) {
            qsp::JoinConference message;
            MakeJoin(message, qsp::ZQKConference::eATCommunicationCenter, role, type, session.NextRequest(),
                     call->conference);
            session.SendFrame(message);
        });
    }
    return true;
}

// Works once per ring command: the switch is cleared and the call held in ringing_ until answer.
// It is not put in userCalls_, so EndCall and AnswerCall do not find it.
bool QueueServerDouble::KeepRinging(QueueSession& caller)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    if (!ringNext_)
        return false;
    ringNext_ = false;
    ringing_ = Ringing{NewConference(), &caller};
    // Lets a test wait for the call to ring before it sends answer.
    NoteChange();
    return true;
}

// Marks one side as in and sends the roster once both are. The first confirmation returns true
// with nothing sent, since the call is known and only the other side is awaited.
bool QueueServerDouble::ConfirmJoin(QueueSession& session, const ctl::GlobalUniqueId& conference)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    UserCall* call = session.User() ? FindCall(session.User()->id, &conference) : nullptr;
    if (!call || !call->accepted)
        return false;
    (call->caller == session.User()->id ? call->callerIn : call->calleeIn) = true;
    if (!call->callerIn || !call->calleeIn)
        return true;
    qsp::ConferenceRoster roster;
    roster.ConferenceID = Guid(call->conference);
    // Participants come in the order of the scenario's users, not caller first; the role tells who
    // called.
    for (const QueueUser& user : scenario_.users) {
        if (user.id == call->caller || user.id == call->callee) {
            roster.Participants.Add(Participant(user.firstName.c_str(), user.lastName.c_str(), user.id.c_str(),
                                                user.id == call->caller ? qsp::ZQKConference::eRoleCallerAgent
                                                                        : qsp::ZQKConference::eRolePrimaryAgent));
        }
    }
    for (const std::string* user : {&call->caller, &call->callee})
        SendToUser(*user, [&](QueueSession& to) { to.SendFrame(roster); });
    return true;
}

// Removes the call and then tells its users, including the one who ended it. Without a conference
// it takes the call the user has; false means there was none.
bool QueueServerDouble::EndCall(QueueSession& session, std::uint16_t reason, const ctl::GlobalUniqueId* conference)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    UserCall* found = session.User() ? FindCall(session.User()->id, conference) : nullptr;
    if (!found)
        return false;
    // A copy, because found no longer points to this call once it is erased, and the messages
    // below need its ids.
    const UserCall call = *found;
    std::erase_if(userCalls_, [&](const UserCall& c) { return &c == found; });
    // An offer never accepted ends for the caller only: the callee had no
    // conference to leave.
    for (const std::string* user : {&call.caller, &call.callee}) {
        if (!call.accepted && *user == call.callee)
            continue;
        SendToUser(*user, [&](QueueSession& to) {
            qsp::LeaveConference message;
            message.ConferenceID = Guid(call.conference);
            message.Reason = reason;
            message.RequestID = to.NextRequest();
            to.SendFrame(message);
        });
    }
    NoteChange();
    return true;
}

// Goes by connection, not by user as EndCall does, so a call is ended only when one of the two
// connections it went through is lost.
void QueueServerDouble::SessionEnded(QueueSession& session)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::vector<UserCall> ended;
    std::erase_if(userCalls_, [&](const UserCall& call) {
        if (call.callerSession != &session && call.calleeSession != &session)
            return false;
        // Calls are taken off the list first and the messages sent afterwards from the copies.
        ended.push_back(call);
        return true;
    });
    for (const UserCall& call : ended) {
        const bool callerLeft = call.callerSession == &session;
        // As with a hang-up, a callee that never accepted has no conference
        // to leave.
        if (callerLeft && !call.accepted)
            continue;
        // The stored pointer may belong to a connection that is gone, so it is only compared with
        // the sessions the host still has; the one that matches is used.
        QueueSession* other = nullptr;
        ForEachSession([&](QueueSession& candidate) {
            if (&candidate == (callerLeft ? call.calleeSession : call.callerSession) && candidate.User())
                other = &candidate;
        });
        if (!other)
            continue;
        qsp::LeaveConference message;
        message.ConferenceID = Guid(call.conference);
        // If the caller's connection drops in an accepted call, the callee gets 2. If the callee's
        // drops, the caller gets 1, even when the call was not yet accepted.
        message.Reason = callerLeft ? 2 : 1;  // eCallerRequest, ePrimaryAgentRequest
        message.RequestID = other->NextRequest();
        other->SendFrame(message);
    }
    NoteChange();
}

// Fault commands are tried first, so their words take precedence. Otherwise the first word picks
// the branch, and the reply is "ok N" with the number of connections reached: a newcall with two
// started sessions gives "ok 2".
std::string QueueServerDouble::Command(const std::string& line)
{
    if (auto reply = faults_.Command(line))
        return *reply;
    std::istringstream words(line);
    std::string command, argument;
    // A missing word leaves its string empty, which the branches below read as the default.
    words >> command >> argument;
    std::size_t count = 0;
    auto send = [&](qsp::ZQKMessage& message) { count = Broadcast(message); };

    if (command == "newcall") {
        // A communication-centre PBX call unless a contact-centre one is
        // asked; offered, unless it is a call transferred to the user. Again:
        // the last conference (a PBX call) offered again, for the second line.
        const bool again = argument == "again";
        bool contact = argument == "contact";
        bool transfer = argument == "transfer";
        // Reads on past the first argument, so both "newcall transfer" and "newcall contact
        // transfer" set the flag.
        for (std::string word; words >> word;)
            transfer = transfer || word == "transfer";
        qsp::NewCallNotification message;
        // A new id becomes the last conference, so roster, leave and wrapup sent afterwards
        // concern this call. With again the counter stays where it is.
        message.ConferenceID = Guid(again ? LastConference() : NewConference());
        message.CallerID = Guid(CallerId);
        message.ApplicationType = contact ? 1 : 2;
        message.ConferenceRole = 1;
        message.ConferenceType = contact ? 1 : 3;
        message.IsTransfered = transfer;
        message.IsSecondLineCall = again;
        message.RequestID = 1;
        message.Media = CallerRecord("Carl Caller", contact ? "Hotline call" : "External call");
        send(message);
    } else if (command == "roster") {
        qsp::ConferenceRoster message;
        MakeRoster(message, LastConference());
        send(message);
    } else if (command == "leave") {
        qsp::LeaveConference message;
        message.ConferenceID = Guid(LastConference());
        // A missing or non-numeric reason is read as 0.
        message.Reason = static_cast<std::uint16_t>(std::strtoul(argument.c_str(), nullptr, 10));
        message.RequestID = 2;
        send(message);
    } else if (command == "wrapup") {
        // Offers a single status to choose from, for the last conference.
        qsp::ConferenceWrapupRequest message;
        message.ConferenceType = 1;
        message.ConferenceID = Guid(LastConference());
        qsp::ConferenceWrapupStatusRec done;
        done.StatusID = 1;
        done.StatusText = "Done";
        message.Statuses.Add(done);
        send(message);
    } else if (command == "join") {
        // A communication-centre PBX conference unless a contact-centre one
        // is asked; a number names an application type of its own, which the
        // user joins as an invited agent (whose conference shows on line 1).
        const bool contact = argument == "contact";
        std::uint16_t application = contact ? 1 : 2;
        std::uint16_t role = 1;  // the primary agent
        // The cast is needed because isdigit is undefined for negative char values.
        if (!argument.empty() && std::isdigit(static_cast<unsigned char>(argument[0]))) {
            application = static_cast<std::uint16_t>(std::strtoul(argument.c_str(), nullptr, 10));
            role = 3;
        }
        // The words go by position. "join contact 7 again" gives application type 1, role 1,
        // request id 7 and the last conference; "join 5" gives application type 5, role 3, request
        // id 1 and a new conference.
        std::string requestId, again;
        words >> requestId >> again;
        qsp::JoinConference message;
        MakeJoin(message, application, role, contact ? 1 : 3,
                 requestId.empty() ? 1 : static_cast<std::uint32_t>(std::strtoul(requestId.c_str(), nullptr, 10)),
                 again == "again" ? LastConference() : std::string());
        send(message);
    } else if (command == "ring") {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        ringNext_ = true;
        return "ok";
    } else if (command == "answer") {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        if (!ringing_)
            return "error no call rings";
        // Emptied before the join is sent, so a second answer reports that no call rings.
        const Ringing call = *std::exchange(ringing_, std::nullopt);
        ForEachSession([&](QueueSession& session) {
            // Only the connection that placed the call is joined; if it is no longer among the
            // started sessions, the reply is "ok 0".
            if (&session != call.caller)
                return;
            qsp::JoinConference message;
            MakeJoin(message, qsp::ZQKConference::eATCommunicationCenter, qsp::ZQKConference::eRoleCallerAgent,
                     qsp::ZQKConference::eCTInternal, session.NextRequest(), call.conference);
            session.SendFrame(message);
            ++count;
        });
    } else if (command == "count") {
        // How many messages of the name arrived, as "ok N".
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        // Counts by name where Count goes by id. With a record limit set, messages already trimmed
        // are not counted.
        for (const Received& message : messages_)
            count += message.name == argument;
    } else if (command == "areyoualive") {
        qsp::AreYouAlive message;
        send(message);
    } else if (command == "garbage") {
        ForEachSession([&](QueueSession& session) {
            session.SendRawFrame(10, 200, "GARB", 4);
            ++count;
        });
    } else if (command == "oversize") {
        ForEachSession([&](QueueSession& session) {
            // The header announces one more than the codec's limit and no body follows, so the
            // length alone must make the client refuse it.
            session.SendRawFrame(qsp::MaxFrameLength + 1, qsp::AgentLoginConfirmation::Id, nullptr, 0);
            ++count;
        });
    } else if (command == "short") {
        ForEachSession([&](QueueSession& session) {
            // 64 is announced but only the five bytes of the text follow, which leaves the client
            // waiting for the rest of the frame.
            session.SendRawFrame(64, qsp::AreYouAlive::Id, "SHORT", 5);
            ++count;
        });
    } else if (command == "close") {
        // Walks the host's sessions directly, so connections that have no session key yet are
        // closed and counted too.
        host_.ForEach<QueueSession>([&](QueueSession& session) {
            session.CloseConnection();
            ++count;
        });
    } else {
        return "error unknown command";
    }
    return "ok " + std::to_string(count);
}

}  // namespace testbed
