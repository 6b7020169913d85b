/*
 * Speaks for one agent on a server channel, turning XML requests into protocol messages and the
 * server's messages into XML answers or calls on the owner. OnXmlRequest picks a table row by the
 * request's RID, and that row reads the keys and sends the message. Sign-in runs apart from this:
 * the session key leads to a login request, and a confirmation or rejection ends it through
 * FinishSignIn. The media choice and the last application type are kept between messages, since
 * the in-conference confirmation draws on both. The owner can be absent, so handlers check it
 * before they answer.
 */
#include "corvex/servers/zqk/Agent.h"

#include <iterator>

#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKChannelOwner.h"

namespace {

enum LogCode : std::int32_t {
    AgentCreated = 6204,
    AgentDeleted = 6205,
};

// Catalogue codes of the answers.
enum Result : std::int32_t {
    Success = 0,
    UnknownError = 1,
    InternalError = 3,
    InvalidRequest = 11,
    StatusRejected = 13,
    CannotBeAway = 5001,
    UserDataRejected = 19,
};

// SignIn fills in the login request only when the stored password has exactly this many bytes.
constexpr std::uint32_t PasswordDigestLength = 36;

void Log(std::int32_t code, const void* agent)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, nullptr, reinterpret_cast<std::uintptr_t>(agent)));
}

// Unlike Log, this does not ask whether the code is enabled, so an unexpected message is reported
// in any case.
void ReportUnexpected(const char* what, const void* agent)
{
    ctl::ReportCenter::Dispatch(
        corvex::LogInfo(corvex::LogInfo::TextKind, 5026, what, reinterpret_cast<std::uintptr_t>(agent)));
}

template <typename T>
T Read(const ctl::XMLDocument& document, const char* key)
{
    // Starts out zeroed or empty. A missing key shows itself as an XMLException instead, on which
    // OnXmlRequest and CopyDepartments rely.
    T value{};
    document.GetValue(key, value);
    return value;
}

bool IsOne(const ctl::XMLDocument& document, const char* key)
{
    // Just the value 1 means yes; 0 and 2 are both no. A missing key throws and is not taken as
    // no.
    return Read<std::uint32_t>(document, key) == 1;
}

std::unique_ptr<ctl::XMLDocument> Answer(std::int32_t code)
{
    auto answer = std::make_unique<ctl::XMLDocument>();
    // Holds the code alone; callers whose answer needs a text add RET.DESC themselves.
    answer->SetValue("RET.VAL", code);
    return answer;
}

void SetDescription(ctl::XMLDocument& answer, std::int32_t code)
{
    answer.SetValue("RET.DESC", corvex::name_of(code));
}

// CallAgentRejected: the answer's code for each reason, and whether its text
// is the server's message (else the catalogue's text of the code).
constexpr struct {
    std::uint16_t reason;
    std::int32_t code;
    bool serverText;
} kCallRejections[] = {
    {4, 103, true},     // eAgentIsBusy
    {5, 104, true},     // eAgentDidNotAnswer
    {6, 106, true},     // eAfterHours
    {7, 105, true},     // eAgentNotInOffice
    {102, 100, false},  // eInvalidAgent
    {103, 101, false},  // eInvalidDepartment
    {104, 107, true},   // eCallerIsNotAvailable
    {106, 102, false},  // eNoAvailableUsers
};

// AgentLoginRejected: the sign-in's result type for each reason; any other
// reason, an undefined one included, is 5.
constexpr struct {
    std::uint16_t reason;
    std::int32_t result;
} kLoginRejections[] = {
    {0, 1},  // eReasonNone
    {4, 1},  // eSiteIsNotReady
    {2, 6},  // eAgentHasNoGroup
    {3, 3},  // eAgentAlreadyRegistered
    {8, 7},  // eInvalidAgentVersion
};

// The user-data request's texts and the keys they come from.
constexpr struct {
    // A pointer to member lets one loop fill all the texts, so another text needs just a row here.
    // Each key listed is required: the request is not sent if one is missing.
    ctl::String qsp::UserDataUpdateRequest::*field;
    const char* key;
} kUserDataTexts[] = {
    {&qsp::UserDataUpdateRequest::FirstName, "USER.FNAME"},
    {&qsp::UserDataUpdateRequest::LastName, "USER.LNAME"},
    {&qsp::UserDataUpdateRequest::Address, "USER.ADDR"},
    {&qsp::UserDataUpdateRequest::City, "USER.CITY"},
    {&qsp::UserDataUpdateRequest::State, "USER.STATE"},
    {&qsp::UserDataUpdateRequest::Zip, "USER.ZIP"},
    {&qsp::UserDataUpdateRequest::Country, "USER.COUNTRY"},
    {&qsp::UserDataUpdateRequest::HomePhone, "USER.HPH"},
    {&qsp::UserDataUpdateRequest::CellPhone, "USER.CPH"},
    {&qsp::UserDataUpdateRequest::BusinessPhone, "USER.BPH"},
    {&qsp::UserDataUpdateRequest::FaxNumber, "USER.FAX"},
    {&qsp::UserDataUpdateRequest::EMail, "USER.EML"},
    {&qsp::UserDataUpdateRequest::BusySignalMsg, "USER.BMSG"},
    {&qsp::UserDataUpdateRequest::NoAnswerMsg, "USER.NAMSG"},
};

// Copies the departments of the confirmation's document text; a key missing
// there ends the copying.
void CopyDepartments(const ctl::String& text, ctl::XMLDocument& properties)
{
    ctl::XMLDocument departments;
    // Empties the new document first, so that the confirmation's text becomes its whole content.
    departments.size = 0;
    departments.Append(text.data(), static_cast<std::uint32_t>(text.size()));
    // Append copies only the text's own bytes, so the closing NUL is added separately.
    departments << '\0';
    try {
        // When the count itself is missing, this throws before anything is written and the
        // properties stay as they were.
        const auto count = Read<std::uint32_t>(departments, "DEP.COUNT");
        properties.SetValue("DEP.COUNT", count);
        for (std::uint32_t n = 1; n <= count; ++n) {
            for (const char* name : {"%u.DEP.CAPT", "%u.DEP.DESC"}) {
                // Departments are numbered from 1 in both documents: n = 2 copies "2.DEP.CAPT" and
                // "2.DEP.DESC" under the same keys.
                ctl::String key;
                key.Format(name, n);
                properties.SetValue(key, Read<ctl::String>(departments, key.c_str()));
            }
        }
    } catch (const ctl::XMLException&) {
    }
}

}  // namespace

// One request kind: how its message is built from the document, and where a
// request lacking a key is answered (null: nowhere).
struct Agent::Request {
    using Forward = void (ZQKChannelOwner::*)(std::unique_ptr<ctl::XMLDocument>);

    std::uint32_t rid;
    // A plain function pointer, so the lambdas below capture nothing and get the agent as an
    // argument.
    void (*send)(Agent& agent, const ctl::XMLDocument& request);
    Forward answer;

    static const Request* Find(std::uint32_t rid);
};

const Agent::Request* Agent::Request::Find(std::uint32_t rid)
{
    // Static, so the table is built once and the row pointers handed out stay valid.
    static const Request kRequests[] = {
        {2, [](Agent& agent, const ctl::XMLDocument&) {
             // Reads no key and so cannot be malformed; the answer comes through
             // OnAgentLogoffConfirmation.
             qsp::AgentLogoffRequest message;
             agent.SendMessage(message);
         }, nullptr},
        {3, [](Agent& agent, const ctl::XMLDocument& request) {
             qsp::ChangeStatusRequest message;
             // A center's availability is read only for its members, so others may leave that key
             // out, and neither of its two flags is set for them. CONT.MEMBER 1 with CONT.AVAIL 0
             // sets the away flag.
             if (IsOne(request, "CONT.MEMBER"))
                 message.Flags |= IsOne(request, "CONT.AVAIL") ? qsp::ZQKStatus::AvaliableForContactCenter
                                                               : qsp::ZQKStatus::AwayForContactCenter;
             if (IsOne(request, "COMM.MEMBER"))
                 message.Flags |= IsOne(request, "COMM.AVAIL") ? qsp::ZQKStatus::AvaliableForCommCenter
                                                               : qsp::ZQKStatus::AwayForCommCenter;
             agent.SendMessage(message);
         }, &ZQKChannelOwner::ForwardStatusAnswer},
        {4, [](Agent& agent, const ctl::XMLDocument& request) {
             // Kept for the in-conference confirmation, request 7. All three media keys must be
             // there, otherwise the call is not sent and the caller is answered with
             // InvalidRequest.
             agent.StoreMediaChoice(request);
             qsp::CallAgentRequest message;
             message.GroupID = Read<std::uint32_t>(request, "DEP.ID");
             message.AgentID = Read<ctl::GlobalUniqueId>(request, "USER.ID");
             message.Message = Read<ctl::String>(request, "MSG.BODY");
             agent.SendMessage(message);
         }, &ZQKChannelOwner::ForwardCallUserAnswer},
        {5, [](Agent& agent, const ctl::XMLDocument& request) {
             qsp::MissedCallMessage message;
             // Without SEND the message still goes out, with its fields as constructed, and the
             // other keys are not needed.
             if (IsOne(request, "SEND")) {
                 message.LeaveMessage = true;
                 message.AgentID = Read<ctl::GlobalUniqueId>(request, "USER.ID");
                 message.AgentName = Read<ctl::String>(request, "USER.NAME");
                 message.MessageType = Read<std::uint16_t>(request, "MSG.TYPE");
                 message.Subject = Read<ctl::String>(request, "MSG.SUBJECT");
                 message.Message = Read<ctl::String>(request, "MSG.BODY");
             }
             agent.SendMessage(message);
         }, nullptr},
        {6, [](Agent& agent, const ctl::XMLDocument& request) {
             // A decline the centre makes for a busy user carries no media
             // choice and leaves the stored one alone.
             try {
                 // The inner catch covers the media keys alone; a missing CONF.ID, CONF.ACC or
                 // RQ.ID below still ends in OnXmlRequest's handler and nothing is sent.
                 agent.StoreMediaChoice(request);
             } catch (const ctl::XMLException&) {
             }
             qsp::AcceptCall message;
             message.ConferenceID = Read<ctl::GlobalUniqueId>(request, "CONF.ID");
             message.Accept = IsOne(request, "CONF.ACC");
             message.RequestID = Read<std::uint32_t>(request, "RQ.ID");
             agent.SendMessage(message);
         }, nullptr},
        {7, [](Agent& agent, const ctl::XMLDocument& request) {
             qsp::InConferenceConfirmation message(Read<ctl::GlobalUniqueId>(request, "CONF.ID"),
                                                   Read<std::uint32_t>(request, "RQ.ID"));
             // The type comes from the latest OnJoinConference, the media from the latest request
             // 4 or 6 that carried a full choice. For other types the message keeps its own
             // initial media values.
             if (agent.lastApplicationType_ == 1 || agent.lastApplicationType_ == 2) {
                 message.CanUseVoice = agent.media_.voice;
                 message.CanUseVideo = agent.media_.video;
                 message.CanUseData = agent.media_.data;
             }
             agent.SendMessage(message);
         }, nullptr},
        {8, [](Agent& agent, const ctl::XMLDocument& request) {
             qsp::JoinConferenceRejected message(Read<ctl::GlobalUniqueId>(request, "CONF.ID"),
                                                 Read<std::uint32_t>(request, "RQ.ID"));
             // The reason is fixed: the request has no key for another one.
             message.Reason = qsp::JoinConferenceRejected::eCanNotConnectToMediaServer;
             agent.SendMessage(message);
         }, nullptr},
        {9, [](Agent& agent, const ctl::XMLDocument&) {
             qsp::HangUpRequest message;
             agent.SendMessage(message);
         }, nullptr},
        {10, [](Agent& agent, const ctl::XMLDocument& request) {
             qsp::ConferenceWrapupConfirmation message;
             message.StatusID = Read<std::uint32_t>(request, "WSTATUS");
             message.Subject = Read<ctl::String>(request, "MSG.SUBJECT");
             message.Notes = Read<ctl::String>(request, "MSG.NOTE");
             agent.SendMessage(message);
         }, nullptr},
        {11, [](Agent& agent, const ctl::XMLDocument&) {
             qsp::HoldOnRequest message;
             agent.SendMessage(message);
         }, nullptr},
        {12, [](Agent& agent, const ctl::XMLDocument&) {
             qsp::ReturnToClientRequest message;
             agent.SendMessage(message);
         }, nullptr},
        {13, [](Agent& agent, const ctl::XMLDocument& request) {
             // Only a transfer to a user is sent.
             if (Read<std::uint32_t>(request, "TARGET") != qsp::TransferCallRequest::eTargetAgent)
                 return;
             qsp::TransferCallRequest message;
             message.Target = qsp::TransferCallRequest::eTargetAgent;
             message.AgentID = Read<ctl::GlobalUniqueId>(request, "USER.ID");
             message.ClientID = Read<ctl::GlobalUniqueId>(request, "CLR.ID");
             agent.SendMessage(message);
         }, &ZQKChannelOwner::ForwardTransferResponse},
        // 14, the password change, is a new sign-in and sends nothing here.
        {15, [](Agent& agent, const ctl::XMLDocument&) {
             qsp::RefreshOnlineStatus message;
             agent.SendMessage(message);
         }, nullptr},
        {16, [](Agent& agent, const ctl::XMLDocument& request) {
             qsp::UserDataUpdateRequest message;
             message.UserID = Read<ctl::GlobalUniqueId>(request, "USER.ID");
             // The keys are read before sending, so one missing text stops the whole update and no
             // partly filled message leaves.
             for (const auto& [field, key] : kUserDataTexts)
                 message.*field = Read<ctl::String>(request, key);
             message.TimeZone = Read<std::int32_t>(request, "USER.TZ");
             message.AnswerTime = Read<std::uint32_t>(request, "USER.NAT");
             agent.SendMessage(message);
         }, &ZQKChannelOwner::ForwardUserDataAnswer},
    };
    for (const Request& request : kRequests)
        if (request.rid == rid)
            return &request;
    return nullptr;
}

Agent::Agent(ZQKChannelOwner* owner) : ZQKChannel(owner)
{
    // The object's address goes into the entry, so that the creation and deletion of one agent can
    // be matched in the log.
    Log(AgentCreated, this);
}

Agent::~Agent()
{
    Log(AgentDeleted, this);
}

std::int32_t Agent::RejectionResult(std::uint16_t reason)
{
    // Reason 8 gives 7 and reason 2 gives 6; a reason without a row, such as 5, falls through to
    // ConnectFailed.
    for (const auto& row : kLoginRejections)
        if (row.reason == reason)
            return row.result;
    return ConnectFailed;
}

void Agent::StoreMediaChoice(const ctl::XMLDocument& request)
{
    // Read into a local first: if any key is missing, the exception leaves the stored choice
    // whole. Request 6 depends on this when it swallows that exception.
    MediaChoice choice;
    request.GetValue("CONF.VOICE", choice.voice);
    request.GetValue("CONF.VIDEO", choice.video);
    request.GetValue("CONF.DATA", choice.data);
    media_ = choice;
}

void Agent::OnXmlRequest(ctl::XMLDocument* request)
{
    // Ownership is taken before anything else, so each early return frees the document.
    std::unique_ptr<ctl::XMLDocument> document(request);
    if (!document)
        return;
    std::uint32_t rid = 0;
    try {
        document->GetValue("RID", rid);
    } catch (const ctl::XMLException& error) {
        // Without a RID no row is known, and so neither is the place to answer; the error is only
        // reported.
        ctl::ReportCenter::Dispatch(error);
        return;
    }
    const Request* kind = Request::Find(rid);
    // An unknown number, 14 included, is dropped without a report or an answer.
    if (!kind)
        return;
    try {
        // The rows read their keys before they call SendMessage, so an exception from a missing
        // key means that nothing was sent.
        kind->send(*this, *document);
    } catch (const ctl::XMLException& error) {
        // The request is answered as invalid where its caller waits for an
        // answer, so a malformed request never goes unanswered there.
        ctl::ReportCenter::Dispatch(error);
        if (kind->answer && Owner()) {
            // The request document itself becomes the answer: RID goes, the result and its text
            // are added, and its other keys remain for the receiver.
            document->RemoveValue("RID");
            document->SetValue("RET.VAL", static_cast<std::int32_t>(InvalidRequest));
            SetDescription(*document, InvalidRequest);
            (Owner()->*kind->answer)(std::move(document));
        }
    }
}

void Agent::OnInitSessionResponse(std::unique_ptr<qsp::InitSessionResponse> message)
{
    // Guards against a key that comes late or twice, which would otherwise replace the codecs of a
    // running session.
    if (!SignInPending()) {
        ReportUnexpected("Agent: a session key arrived outside the session start", this);
        return;
    }
    if (!SignIn(*message)) {
        // The result is given before the channel is failed; the other failing ends of the sign-in
        // keep the same order.
        FinishSignIn(CredentialsMissing);
        Fail();
    }
}

// True means that a login request was sent, not that the agent is signed in; the server's reply
// settles that. False means that the owner, its properties or a needed key was missing, and that
// nothing was sent.
bool Agent::SignIn(qsp::InitSessionResponse& answer)
{
    qsp::AgentLoginRequest request;
    // Two codecs are made from the same key, one for each direction, so that receiving does not
    // disturb the state of sending.
    auto receive = std::make_unique<ctl::SecurityCodec>();
    auto send = std::make_unique<ctl::SecurityCodec>();
    if (!receive->ImportSessionKey(answer.SessionKey) || !send->ImportSessionKey(answer.SessionKey)) {
        // Without the session key the request goes out plain and empty, and
        // the server's answer decides.
        SendMessage(request);
        return true;
    }
    // Taken before the move, after which the local pointer is null; the object itself does not
    // move, so the reference still serves for signing below.
    ctl::SecurityCodec& cipher = *receive;
    // Set before the request is sent, so that the request already goes out under the session key.
    SetCodecs(std::move(receive), std::move(send));

    ctl::XMLDocument* properties = Owner() ? Owner()->GetPropertyDocument() : nullptr;
    if (!properties)
        return false;
    ctl::String user;
    ctl::MemoryBuffer password, newPassword;
    bool changePassword = false, verified = false;
    try {
        user = Read<ctl::String>(*properties, "UID");
        properties->GetValue("PWD", password);
        changePassword = IsOne(*properties, "USER.PWC");
        // The new password and its verified mark are read only for a password change, so a normal
        // sign-in may lack both keys.
        if (changePassword) {
            verified = IsOne(*properties, "PWDV");
            properties->GetValue("NPWD", newPassword);
        }
    } catch (const ctl::XMLException& error) {
        ctl::ReportCenter::Dispatch(error);
        return false;
    }

    // The challenge is deciphered in a copy, leaving the server's message as it came.
    ctl::MemoryBuffer challenge(answer.Challenge), signatureKey, passwordSignature, challengeSignature;
    // The order counts: the challenge must be deciphered before it is signed. If any step fails,
    // the rest is skipped and the request is sent with its fields unfilled, which leaves the
    // decision to the server.
    if (cipher.Decrypt(challenge) && ctl::SecurityCodec::ExportSignatureKey(signatureKey) &&
        password.size == PasswordDigestLength && cipher.SignHash(password, passwordSignature) &&
        cipher.Sign(challenge, challengeSignature)) {
        request.UserName = user;
        request.PasswordSignature = passwordSignature;
        // The owner needs no check here, because the properties could only have come from it.
        request.ContactCenterName = Owner()->GetSiteName();
        request.TicketID = Owner()->GetTicket();
        // Written as "1.0.0043.0", the same form that VersionText makes.
        request.Version.Format("%d.%d.%04d.%d", 1, 0, 43, 0);
        request.SignatureKey = signatureKey;
        request.ChallengeSignature = challengeSignature;
        request.ChangePassword = changePassword;
        // A wanted but unverified change is still sent with ChangePassword set, yet with the
        // filler in place of the new password.
        request.PasswordVerified = changePassword && verified;
        if (request.PasswordVerified) {
            request.NewPassword = newPassword;
        } else {
            // A filler as long as the password digest; its bytes mean nothing.
            request.NewPassword.Reserve(password.size);
            for (std::uint32_t i = 0; i < password.size; ++i)
                request.NewPassword << static_cast<unsigned char>(0);
        }
    }
    SendMessage(request);
    return true;
}

void Agent::OnAgentLoginConfirmation(std::unique_ptr<qsp::AgentLoginConfirmation> message)
{
    // A confirmation outside the sign-in must not overwrite the properties or the membership.
    if (!SignInPending()) {
        ReportUnexpected("Agent: a sign-in confirmation arrived outside the sign-in", this);
        return;
    }
    ctl::XMLDocument* properties = Owner() ? Owner()->GetPropertyDocument() : nullptr;
    // The owner or its properties may be gone since the request was sent; without them the outcome
    // has nowhere to go, and the sign-in ends as failed.
    if (!properties) {
        FinishSignIn(CredentialsMissing);
        Fail();
        return;
    }
    // The results go into the same document that SignIn read the user and password from.
    properties->SetValue("CONT.MEMBER", message->ContactCenterMember);
    properties->SetValue("COMM.MEMBER", message->CommunicationCenterMember);
    properties->SetValue("USER.CHPWD", message->ChangePassword);
    properties->SetValue("USER.PWDCS", message->PasswordChanged);
    Owner()->SetMembership(message->ContactCenterMember, message->CommunicationCenterMember,
                           message->AgentCanAcceptConference);
    // The group's keys are written for members only; for others they are left untouched. A member
    // starts out as available.
    if (message->ContactCenterMember) {
        properties->SetValue("GR.CAPT", message->ContactCenterGroupName);
        properties->SetValue("GR.DESC", message->ContactCenterGroupDescription);
        properties->SetValue("CONT.AVAIL", true);
        properties->SetValue("CONT.AUTO", true);
    }
    if (message->CommunicationCenterMember) {
        properties->SetValue("COMM.AVAIL", true);
        CopyDepartments(message->Departments, *properties);
    }
    // Comes last, so that the properties and the membership are complete when the sign-in is
    // declared done.
    FinishSignIn(SignedIn);
}

void Agent::OnAgentLoginRejected(std::unique_ptr<qsp::AgentLoginRejected> message)
{
    if (!SignInPending()) {
        ReportUnexpected("Agent: a sign-in rejection arrived outside the sign-in", this);
        return;
    }
    // The server's reason is first mapped to a result type; the sign-in then ends with it and the
    // channel is failed.
    FinishSignIn(RejectionResult(message->Reason));
    Fail();
}

void Agent::OnAgentLogoffConfirmation(std::unique_ptr<qsp::AgentLogoffConfirmation>)
{
    if (Owner())
        Owner()->ForwardLogOut(Answer(Success));
}

void Agent::OnCallAgentRejected(std::unique_ptr<qsp::CallAgentRejected> message)
{
    if (!Owner())
        return;
    // Stands for any reason without a row. Reason 7 gives 105 with the server's own message,
    // reason 102 gives 100 with the catalogue's text, and reason 9 stays at 3 with the catalogue's
    // text.
    std::int32_t code = InternalError;
    bool serverText = false;
    for (const auto& row : kCallRejections) {
        if (row.reason == message->Reason) {
            code = row.code;
            serverText = row.serverText;
        }
    }
    auto answer = Answer(code);
    // The called user's id and name go back with the code, so the receiver can tell which call was
    // refused.
    answer->SetValue("USER.ID", message->AgentID);
    answer->SetValue("USER.NAME", message->CalledName);
    if (serverText)
        answer->SetValue("RET.DESC", message->Message);
    else
        SetDescription(*answer, code);
    Owner()->ForwardCallUserAnswer(std::move(answer));
}

void Agent::OnChangeStatusConfirmation(std::unique_ptr<qsp::ChangeStatusConfirmation> message)
{
    if (!Owner())
        return;
    auto answer = Answer(Success);
    // The flags are reported as the server confirmed them, not as they were asked for. If only the
    // contact center's bit is set, CONT.AVAIL is true and COMM.AVAIL is false.
    answer->SetValue("CONT.AVAIL", (message->Flags & qsp::ZQKStatus::AvaliableForContactCenter) != 0);
    answer->SetValue("COMM.AVAIL", (message->Flags & qsp::ZQKStatus::AvaliableForCommCenter) != 0);
    Owner()->ForwardStatusAnswer(std::move(answer));
}

void Agent::OnChangeStatusRejected(std::unique_ptr<qsp::ChangeStatusRejected> message)
{
    if (!Owner())
        return;
    // Kept for reasons outside 1 to 3. Reason 2 gives 12 with its catalogue text, while reason 3
    // gives 13 and a text put together below.
    std::int32_t code = UnknownError;
    switch (message->Reason) {
    case 1: code = 11; break;
    case 2: code = 12; break;
    case 3: code = StatusRejected; break;
    default: break;
    }
    auto answer = Answer(code);
    if (code == StatusRejected) {
        // The catalogue's "rejected" line with the reason, then why.
        ctl::String text;
        // This catalogue line serves as a format that takes the reason's number, here 3, so it
        // cannot go through SetDescription like the others.
        text.Format(corvex::name_of(StatusRejected), static_cast<int>(message->Reason));
        text += " ";
        text += corvex::name_of(CannotBeAway);
        answer->SetValue("RET.DESC", text);
    } else {
        SetDescription(*answer, code);
    }
    Owner()->ForwardStatusAnswer(std::move(answer));
}

void Agent::OnUserDataUpdateResponse(std::unique_ptr<qsp::UserDataUpdateResponse> message)
{
    // The answer is the bare code, 0 or 19, without a description.
    if (Owner())
        Owner()->ForwardUserDataAnswer(Answer(message->IsSuccess ? Success : UserDataRejected));
}

void Agent::OnOnlineStatusUpdate(std::unique_ptr<qsp::OnlineStatusUpdate> message)
{
    // The owner gets a reference to a message that is freed on return, so it must copy what it
    // wants to keep. The same goes for the next three handlers.
    if (Owner())
        Owner()->OnOnlineStatusUpdate(*message);
}

void Agent::OnConferenceWrapupRequest(std::unique_ptr<qsp::ConferenceWrapupRequest> message)
{
    if (Owner())
        Owner()->OnConferenceWrapupRequest(*message);
}

void Agent::OnNewCallNotification(std::unique_ptr<qsp::NewCallNotification> message)
{
    if (Owner())
        Owner()->OnNewCall(*message);
}

void Agent::OnReturnToClientRejected(std::unique_ptr<qsp::ReturnToClientRejected> message)
{
    if (Owner())
        Owner()->OnReturnToClientRejected(*message);
}

void Agent::OnJoinConference(std::unique_ptr<qsp::JoinConference> message)
{
    // Read before the message is moved to the base class, since the pointer is null afterwards.
    // Storing it first also means that the type is known should the base's handling lead to
    // request 7.
    lastApplicationType_ = message->ApplicationType;
    ZQKChannel::OnJoinConference(std::move(message));
}
