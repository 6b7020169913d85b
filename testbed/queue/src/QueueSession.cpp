/*
 * Plays the server's side of one client connection. Received bytes collect in inbox_, are cut into
 * frames, deciphered, decoded, recorded with the server and dispatched by message id. The client
 * passes through the key exchange, then sign-in, then ordinary requests, which get no answer until
 * signedIn_ is set. Answers and scripted messages leave through SendFrame, which holds sendLock_
 * while it updates the list of joined conferences, encodes, ciphers and sends. A scenario can
 * replace the answer of the first two stages with a fault or turn requests down.
 */
#include "QueueSession.h"

#include <openssl/rand.h>

#include <cstring>

#include "ctl/GlobalUniqueId.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKMessageTable.h"
#include "testbed/gatekeeper/SignatureCheck.h"
#include "testbed/queue/QueueServerDouble.h"

namespace testbed {

namespace {

using Stage = QueueScenario::Stage;
using Fault = QueueScenario::Fault;

// A frame starts with its 32-bit length, which counts this header too, and the 16-bit message id:
// 4 + 2 bytes.
constexpr std::uint32_t HeaderSize = qsp::ZQKMessage::HeaderSize;
constexpr std::uint32_t ChallengeLength = 16;
constexpr std::uint16_t OnlineStatusOnline = 2;
constexpr std::uint16_t OnlineStatusOffline = 1;
constexpr std::uint32_t SiteId = 7;

std::uint32_t Read32(const std::uint8_t* bytes)
{
    // Little-endian: 01 02 00 00 gives 1 + 2 * 256 = 513. The top byte is cast first because a
    // value of 128 or more, shifted by 24 as a signed int, would reach the sign bit.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Whether six bytes read as a header of a frame the codec takes.
bool Plausible(const std::uint8_t* header)
{
    // Consume tells plain headers from ciphered ones by this test, so length and id must both fit:
    // bytes read with the wrong key seldom meet both.
    const std::uint32_t length = Read32(header);
    return length >= HeaderSize && length <= qsp::MaxFrameLength && qsp::FindMessageType(Read16(header + 4));
}

Bytes BytesOf(const ctl::MemoryBuffer& buffer)
{
    // A buffer without data becomes an empty vector, so no range is built from a null pointer.
    return buffer.data ? Bytes(buffer.data, buffer.data + buffer.size) : Bytes();
}

ctl::GlobalUniqueId Guid(const std::string& text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text.c_str());
    return id;
}

std::string Text(const ctl::GlobalUniqueId& id)
{
    ctl::String text;
    id.ToString(text);
    return text;
}

}  // namespace

// Server and scenario are held by reference and user_ later points into the scenario's user list,
// so both must outlive the session and the list must not be reallocated meanwhile.
QueueSession::QueueSession(QueueServerDouble& server, SessionHost& host)
    : DoubleSession(host), server_(server), scenario_(server.Scenario())
{
}

QueueSession::~QueueSession()
{
    // Closed here rather than in the base destructor, so that any virtual call made on the way
    // still reaches this class while its members exist.
    Close();
}

void QueueSession::OnClose(std::int32_t error)
{
    DoubleSession::OnClose(error);
    // Told last: nothing here touches the session after the server has dealt with its end.
    server_.SessionEnded(*this);
}

void QueueSession::OnReceive(std::int32_t)
{
    unsigned char area[4096];
    try {
        const std::int32_t count = Receive(area, sizeof area, &io_);
        if (count <= 0 || Closed())
            return;
        // One receive may bring part of a frame or several frames; what Consume cannot use yet
        // stays in inbox_ for the next call.
        inbox_.Append(area, static_cast<std::uint32_t>(count));
        Consume();
    } catch (const ctl::Exception&) {
        // A ctl::Exception from decoding or from a handler ends this connection instead of passing
        // into the socket layer.
        CloseConnection();
    }
}

void QueueSession::Consume()
{
    // Closed() is asked again for each frame, since a handler may have closed the connection while
    // further frames were waiting.
    while (!Closed() && inbox_.size >= HeaderSize) {
        // The header is deciphered in place, so this must happen once per frame. If 40 bytes of a
        // 100-byte frame arrive, the header is opened and the function returns with headerOpen_
        // set; when the other 60 come, this block is skipped and only the 94 body bytes are
        // deciphered.
        if (!headerOpen_) {
            plainFrame_ = !(receive_ && started_);
            if (!plainFrame_ && awaitingFirstCiphered_) {
                // A frame that reads as a header only in plain was sent before
                // the client took the key: a sign-in in plain means it never
                // will; anything else is this one frame.
                std::uint8_t header[HeaderSize];
                // The trial runs on a copy, leaving the received bytes intact in case they are
                // plain. A ciphered header is deciphered again further down, so this counts on a
                // DecryptBlock call not changing the result of the next one.
                std::memcpy(header, inbox_.data, HeaderSize);
                receive_->DecryptBlock(header, HeaderSize);
                if (!Plausible(header) && Plausible(inbox_.data)) {
                    // awaitingFirstCiphered_ stays set, so the next frame is put to the same test.
                    plainFrame_ = true;
                    if (Read16(inbox_.data + 4) == qsp::AgentLoginRequest::Id) {
                        // Sending threads use send_ under this lock. With both ciphers gone, the
                        // session goes on in plain in both directions.
                        std::lock_guard<std::mutex> guard(sendLock_);
                        receive_.reset();
                        send_.reset();
                    }
                } else {
                    // From the first frame taken as ciphered, plain ones are no longer looked for.
                    // A header that fits both readings, or neither, also counts as ciphered.
                    awaitingFirstCiphered_ = false;
                }
            }
            if (!plainFrame_)
                receive_->DecryptBlock(inbox_.data, HeaderSize);
        }
        headerOpen_ = true;
        const std::uint32_t length = Read32(inbox_.data);
        const std::uint16_t id = Read16(inbox_.data + 4);
        // Checked before waiting for the body: a length under 6 would make the body size below
        // wrap around, and a length of 0 would erase nothing and loop forever on the same bytes.
        if (length < HeaderSize || length > qsp::MaxFrameLength) {
            CloseConnection();
            return;
        }
        if (inbox_.size < length)
            return;
        const bool ciphered = !plainFrame_;
        // Header and body are separate cipher blocks, the same split SendFrame makes; the length
        // has to be readable before the body has arrived.
        if (ciphered && length > HeaderSize)
            receive_->DecryptBlock(inbox_.data + HeaderSize, length - HeaderSize);
        const qsp::ZQKMessageType* type = qsp::FindMessageType(id);
        std::unique_ptr<qsp::ZQKMessage> message = type ? type->create() : nullptr;
        if (message) {
            message->Append(inbox_.data, length);
            message->Decode();
        }
        // The message has its own copy of the bytes, so the frame is removed and the header state
        // reset before the handler runs; a handler that throws leaves no half-read frame behind.
        inbox_.Erase(0, length);
        headerOpen_ = false;
        if (message)
            Handle(*message, ciphered);
        else
            server_.Record(QueueServerDouble::Received{id, "?", "", ciphered, {}});
    }
}

void QueueSession::Handle(qsp::ZQKMessage& message, bool ciphered)
{
    QueueServerDouble::Received received;
    received.id = message.GetType();
    // Not null: Consume creates messages only for ids found in the table.
    received.name = qsp::FindMessageType(received.id)->name;
    ctl::String text;
    message.Dump(text);
    received.text = text;
    received.ciphered = ciphered;
    received.frame.assign(message.data, message.data + message.size);
    // Recorded before dispatch, so requests that go unanswered because nobody has signed in are
    // still on record.
    server_.Record(received);

    switch (received.id) {
    case qsp::InitSessionRequest::Id:
        OnInitSession(message);
        break;
    case qsp::AgentLoginRequest::Id:
        OnLogin(message, ciphered);
        break;
    default:
        if (signedIn_)
            OnRequest(message);
        break;
    }
}

void QueueSession::OnInitSession(qsp::ZQKMessage& message)
{
    auto& request = static_cast<qsp::InitSessionRequest&>(message);
    // Provider 2 is taken whenever its bit is set, otherwise 1: a mask of 3 gives 2, while 1 and 0
    // both give 1.
    const std::uint16_t provider = (request.ProvidersSupported & 2) ? 2 : 1;
    challenge_.size = 0;
    challenge_.Reserve(ChallengeLength);
    // The size is set by hand because RAND_bytes writes straight into the reserved memory.
    challenge_.size = ChallengeLength;
    RAND_bytes(challenge_.data, ChallengeLength);
    qsp::InitSessionResponse answer;
    if (!MakeCiphers(request.PublicKey, provider, answer.SessionKey)) {
        CloseConnection();
        return;
    }
    // Needs the cipher MakeCiphers has just installed. The client gets the challenge enciphered,
    // while OnLogin checks its signature against the MD5 of challenge_.
    answer.Challenge = challenge_;
    if (!send_->Encrypt(answer.Challenge)) {
        CloseConnection();
        return;
    }
    // The answer goes out plain; every frame after it is ciphered.
    if (Faults(static_cast<int>(Stage::InitSession), answer))
        return;
    // started_ is still false, which is what keeps SendFrame from ciphering this answer although
    // send_ already exists.
    SendFrame(answer);
    if (scenario_.cipherAfterSessionStart) {
        awaitingFirstCiphered_ = true;
    } else {
        // The scenario wants a plain session: the client was handed a key, but the double drops
        // its own ciphers and both directions stay plain.
        std::lock_guard<std::mutex> guard(sendLock_);
        send_.reset();
        receive_.reset();
    }
    // Set only after the answer has gone out; ciphering needs both a cipher and this flag. A fault
    // at this stage returns earlier and leaves the session not started.
    started_ = true;
    server_.NoteChange();
}

// A session key wrapped for the client, and the double's two ciphers loaded
// with it: the sending one made it, the receiving one takes a copy wrapped for
// the double's own exchange key.
bool QueueSession::MakeCiphers(const ctl::MemoryBuffer& clientKey, std::uint16_t provider, ctl::MemoryBuffer& wrapped)
{
    auto maker = std::make_unique<ctl::SecurityCodec>();
    auto taker = std::make_unique<ctl::SecurityCodec>();
    ctl::MemoryBuffer ownKey, ownCopy;
    // The order matters: the session key is first exported under the client's key, then the
    // double's own key is imported and the same session key exported again for the receiving
    // cipher. The chain stops at the first failure.
    const bool made = maker->ImportKey(clientKey, provider) && maker->GenerateSessionKey(ctl::CALG_RC4, provider) &&
                      maker->ExportSessionKey(wrapped) && ctl::SecurityCodec::ExportExchangeKey(ownKey) &&
                      maker->ImportKey(ownKey, provider) && maker->ExportSessionKey(ownCopy) &&
                      taker->ImportSessionKey(ownCopy);
    if (!made)
        return false;
    // Both ciphers are replaced together and only after every step succeeded, so a failed exchange
    // leaves the previous pair in place.
    std::lock_guard<std::mutex> guard(sendLock_);
    send_ = std::move(maker);
    receive_ = std::move(taker);
    return true;
}

void QueueSession::OnLogin(qsp::ZQKMessage& message, bool ciphered)
{
    auto& request = static_cast<qsp::AgentLoginRequest&>(message);
    QueueServerDouble::LoginCheck check;
    check.user = request.UserName;
    check.ciphered = ciphered;
    const QueueUser* user = nullptr;
    // The search does not stop at a match: of two users with the same name, the last one listed
    // counts.
    for (const QueueUser& candidate : scenario_.users)
        if (candidate.name == check.user)
            user = &candidate;
    check.knownUser = user != nullptr;
    if (user) {
        // Both proofs are verified with the key the request brings: one over the digest of the
        // password the scenario holds, the other over this connection's challenge, which ties the
        // sign-in to this session.
        const Bytes key = BytesOf(request.SignatureKey);
        check.password = VerifySignature(key, ctl::CALG_SSL3_SHAMD5, PasswordDigest(user->password),
                                         BytesOf(request.PasswordSignature));
        check.challenge =
            VerifySignature(key, ctl::CALG_MD5, Md5(BytesOf(challenge_)), BytesOf(request.ChallengeSignature));
    }
    // A scenario that names no ticket or no site accepts whatever the client sends for it.
    check.ticket = scenario_.ticket.empty() || request.TicketID == Guid(scenario_.ticket);
    check.site = scenario_.site.empty() || request.ContactCenterName == scenario_.site;
    check.changePassword = request.ChangePassword;
    check.passwordVerified = request.PasswordVerified;
    check.newPassword = BytesOf(request.NewPassword);
    server_.Record(check);

    // The reasons: 1 no such user, 5 not this centre, 9 a ticket not issued,
    // 10 a proof that does not hold.
    int reason = scenario_.loginRejectReason;
    // Refused on command: the site is not ready.
    if (TakeRefusal())
        reason = 4;  // eSiteIsNotReady
    // Below 0 means no refusal was imposed, so the checks decide and the first to fail gives the
    // reason: a known user with a wrong site and a wrong password gets 5, not 10.
    if (reason < 0) {
        if (!check.knownUser)
            reason = 1;
        else if (!check.site)
            reason = 5;
        else if (!check.ticket)
            reason = 9;
        else if (!check.password || !check.challenge)
            reason = 10;
    }
    // 0 is a refusal as well; only a negative reason lets the sign-in through.
    if (reason >= 0) {
        qsp::AgentLoginRejected rejection;
        rejection.Reason = static_cast<std::uint16_t>(reason);
        if (!Faults(static_cast<int>(Stage::Login), rejection))
            SendFrame(rejection);
        // The connection stays open and challenge_ is kept, so the client can try again on the
        // same session.
        return;
    }
    // user is not null here: a reason still below 0 means the user was found.
    qsp::AgentLoginConfirmation confirmation;
    confirmation.SiteID = SiteId;
    confirmation.AgentID = Guid(user->id);
    confirmation.ContactCenterMember = user->contactCenter;
    confirmation.CommunicationCenterMember = user->communicationCenter;
    confirmation.ContactCenterGroupName = user->groupName;
    confirmation.ContactCenterGroupDescription = user->groupDescription;
    confirmation.AgentCanAcceptConference = user->acceptsContactCenterCalls;
    // A sign-in that brings the new password the gatekeeper asked for is
    // answered with the outcome of the change (the engine's USER.CHPWD and
    // USER.PWDCS): changed when the client verified the new password.
    confirmation.ChangePassword = user->askPasswordChange || request.ChangePassword;
    confirmation.PasswordChanged = request.ChangePassword && request.PasswordVerified;
    confirmation.Departments = user->departments;
    if (Faults(static_cast<int>(Stage::Login), confirmation))
        return;
    SendFrame(confirmation);
    // Set before signedIn_, because User() reads that flag first, possibly on another thread, and
    // then hands out this pointer. Both follow the confirmation, so the session does not count as
    // signed in before the client has been answered.
    user_ = user;
    signedIn_ = true;
}

void QueueSession::OnRequest(qsp::ZQKMessage& message)
{
    switch (message.GetType()) {
    case qsp::AgentLogoffRequest::Id: {
        server_.EndCall(*this, 1);  // ePrimaryAgentRequest
        // Signed off before the confirmation goes out: a call made once the
        // user has heard of the sign-out must not be offered to this session,
        // which stays until the engine closes the connection.
        signedOff_ = true;
        qsp::AgentLogoffConfirmation answer;
        answer.Reason = 1;  // eAgentRequest
        SendFrame(answer);
        break;
    }
    case qsp::ChangeStatusRequest::Id:
        // TakeRefusal is not called when the scenario itself refuses, and the scenario's reason
        // then wins over 1.
        if (scenario_.statusRejectReason != 0 || TakeRefusal()) {
            qsp::ChangeStatusRejected answer;
            answer.Reason = scenario_.statusRejectReason != 0 ? scenario_.statusRejectReason : 1;  // eInvalidRequest
            SendFrame(answer);
        } else {
            qsp::ChangeStatusConfirmation answer;
            answer.Flags = static_cast<qsp::ChangeStatusRequest&>(message).Flags;
            SendFrame(answer);
        }
        break;
    case qsp::RefreshOnlineStatus::Id: {
        qsp::OnlineStatusUpdate answer;
        for (const QueueUser& user : scenario_.users) {
            answer.Data << Guid(user.id);
            // Compared by address, as user_ points into this same list. Only this session's own
            // user is reported online.
            answer.Data << (&user == user_ ? OnlineStatusOnline : OnlineStatusOffline);
            ++answer.Count;
        }
        SendFrame(answer);
        break;
    }
    case qsp::UserDataUpdateRequest::Id: {
        qsp::UserDataUpdateResponse answer;
        answer.IsSuccess = scenario_.userDataAccepted && !TakeRefusal();
        SendFrame(answer);
        break;
    }
    case qsp::CallAgentRequest::Id: {
        auto& request = static_cast<qsp::CallAgentRequest&>(message);
        if (server_.KeepRinging(*this))
            break;
        // Called before the scenario's reason is looked at, so it is called in either case, and
        // its 105 wins over that reason.
        const bool refused = TakeRefusal();
        if (scenario_.callRejectReason != 0 || refused) {
            qsp::CallAgentRejected answer;
            answer.Reason = refused ? 105 : scenario_.callRejectReason;  // eInvalidRequest
            answer.AgentID = request.AgentID;
            answer.GroupID = request.GroupID;
            answer.CalledName = "Bob";
            answer.Message = scenario_.callRejectMessage;
            SendFrame(answer);
        } else if (!server_.OfferCall(*this, request.AgentID)) {
            // No signed-in callee took the offer, so the caller is sent alone into a new
            // conference.
            JoinConference(2, 4, 2);  // communication centre, caller agent, internal
            if (scenario_.answerCalls)
                server_.Command("roster");
        }
        break;
    }
    case qsp::AcceptCall::Id: {
        auto& answer = static_cast<qsp::AcceptCall&>(message);
        // True when the server handled the answer as part of a call between two users. Otherwise
        // an accepted call leads to a join, and a declined one gets no reply.
        if (server_.AnswerCall(*this, answer.ConferenceID, answer.Accept))
            break;
        // The user joins the conference of the call it accepted.
        if (answer.Accept)
            JoinConference(2, 1, 3, Text(answer.ConferenceID));  // communication centre, primary agent, PBX
        break;
    }
    case qsp::InConferenceConfirmation::Id:
        server_.ConfirmJoin(*this, static_cast<qsp::InConferenceConfirmation&>(message).ConferenceID);
        break;
    case qsp::JoinConferenceRejected::Id: {
        // The user could not join the conference the refusal names: the
        // other one of that call is let go as well; any other call stays.
        const ctl::GlobalUniqueId conference = static_cast<qsp::JoinConferenceRejected&>(message).ConferenceID;
        {
            // The entry is marked rather than removed, because Current falls back on a refused
            // join when nothing better is left. The lock is released before EndCall, as sending
            // takes it again.
            std::lock_guard<std::mutex> guard(sendLock_);
            for (Joined& joined : joined_)
                if (Guid(joined.conference) == conference)
                    joined.refused = true;
        }
        server_.EndCall(*this, 1, &conference);
        break;
    }
    case qsp::HangUpRequest::Id:
        // The hang-up names no conference: it ends the one the user is in.
        if (!server_.EndCall(*this, 1))  // ePrimaryAgentRequest
            Leave(1);
        break;
    case qsp::HoldOnRequest::Id:
        Leave(6);  // eConferenceOnHold
        break;
    case qsp::ReturnToClientRequest::Id:
        ReturnToClient();
        break;
    case qsp::TransferCallRequest::Id:
        Leave(5);  // eTransferCallInitiated
        break;
    default:
        break;
    }
}

void QueueSession::JoinConference(std::uint16_t applicationType, std::uint16_t role, std::uint16_t type,
                                  const std::string& conference)
{
    qsp::JoinConference message;
    server_.MakeJoin(message, applicationType, role, type, NextRequest(), conference);
    // SendFrame enters the join in joined_ through Note, so nothing is recorded here.
    SendFrame(message);
}

void QueueSession::Leave(std::uint16_t reason)
{
    // Asked before locking: Current takes sendLock_ itself, and the mutex is not recursive. For
    // the same reason the block below ends before SendFrame.
    const std::string conference = Current();
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        if (reason == 6) {
            // Held as the user was in it (a conference of no join of this
            // session's: as the primary agent of a PBX call).
            held_ = Joined{conference, false, 2, 1, 3};
            // Copied now, because sending the leave makes Note drop this entry from joined_, and
            // the role and types are needed again on return.
            for (const Joined& joined : joined_)
                if (joined.conference == conference)
                    held_ = joined;
        } else if (held_ && held_->conference == conference) {
            // Leaving the held conference for another reason gives up the hold, so a later return
            // is rejected.
            held_.reset();
        }
    }
    qsp::LeaveConference message;
    message.ConferenceID = Guid(conference);
    message.Reason = reason;
    message.RequestID = NextRequest();
    SendFrame(message);
}

void QueueSession::ReturnToClient()
{
    std::optional<Joined> held;
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        // Taken out in one step under the lock, so a second return request finds nothing on hold.
        held.swap(held_);
    }
    if (!held) {
        qsp::ReturnToClientRejected rejection;
        rejection.Reason = 1;  // eYouAreNotOnHold
        rejection.ConferenceID = Guid(server_.LastConference());
        SendFrame(rejection);
        return;
    }
    // The join repeats the role and types the user had before the hold, and the roster follows it.
    JoinConference(held->applicationType, held->role, held->type, held->conference);
    qsp::ConferenceRoster roster;
    server_.MakeRoster(roster, held->conference);
    SendFrame(roster);
}

std::string QueueSession::Current()
{
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        // Newest first: after joins to A and B with B refused, this gives A. If A has been left on
        // hold, joined_ holds just the refused B and held_ gives A.
        for (auto joined = joined_.rbegin(); joined != joined_.rend(); ++joined)
            if (!joined->refused)
                return joined->conference;
        if (held_)
            return held_->conference;
        if (!joined_.empty())
            return joined_.back().conference;
    }
    return server_.LastConference();
}

void QueueSession::Note(const qsp::ZQKMessage& message)
{
    const std::uint16_t id = message.GetType();
    if (id != qsp::JoinConference::Id && id != qsp::LeaveConference::Id)
        return;
    const std::string conference =
        Text(id == qsp::JoinConference::Id ? static_cast<const qsp::JoinConference&>(message).ConferenceID
                                           : static_cast<const qsp::LeaveConference&>(message).ConferenceID);
    // Runs under SendFrame's lock. An earlier entry goes first, so joining A again after A and B
    // leaves B, A, with A's refusal cleared; a leave only removes.
    std::erase_if(joined_, [&](const Joined& joined) { return joined.conference == conference; });
    if (id == qsp::JoinConference::Id) {
        const auto& join = static_cast<const qsp::JoinConference&>(message);
        joined_.push_back({conference, false, join.ApplicationType, join.ConferenceRole, join.ConferenceType});
    }
}

bool QueueSession::Faults(int stage, qsp::ZQKMessage& answer)
{
    // The stage is passed as an int because the header merely forward-declares QueueScenario and
    // cannot name its nested enum.
    if (static_cast<int>(scenario_.faultAt) != stage)
        return false;
    switch (scenario_.fault) {
    case Fault::None:
        return false;
    case Fault::Silence:
        // Nothing is sent and the connection stays open, so the client is left waiting.
        break;
    case Fault::Close:
        CloseConnection();
        break;
    case Fault::CloseMidFrame:
        // The header announces the full length but half the bytes follow, so the client sees the
        // close in the middle of a frame.
        SendFrame(answer, true);
        CloseConnection();
        break;
    case Fault::Garbage:
        // 10 is the true size, 6 of header and 4 of body, so the frame is complete and only its
        // content is odd.
        SendRawFrame(10, 200, "GARB", 4);
        break;
    case Fault::OversizedFrame:
        // One byte over the limit, with no body following: the announced length alone has to make
        // the client react.
        SendRawFrame(qsp::MaxFrameLength + 1, qsp::AgentLoginConfirmation::Id, nullptr, 0);
        break;
    }
    return true;
}

void QueueSession::SendFrame(qsp::ZQKMessage& message, bool half)
{
    // Held from Note to SendBytes, so frames from different threads do not mix and joined_ changes
    // in the order the messages leave.
    std::lock_guard<std::mutex> guard(sendLock_);
    Note(message);
    // The buffer is rebuilt from the fields, so a message that was received or sent before does
    // not carry its old bytes along.
    message.Clear();
    message.Encode();
    if (message.size < HeaderSize)
        return;
    if (send_ && started_) {
        send_->EncryptBlock(message.data, HeaderSize);
        if (message.size > HeaderSize)
            send_->EncryptBlock(message.data + HeaderSize, message.size - HeaderSize);
    }
    // Halved after ciphering the whole: of 40 bytes the first 20 go out, exactly as they would
    // have in the full frame.
    SendBytes(message.data, half ? message.size / 2 : message.size);
}

void QueueSession::SendRawFrame(std::uint32_t length, std::uint16_t id, const char* body, std::uint32_t bodyLength)
{
    std::lock_guard<std::mutex> guard(sendLock_);
    ctl::MemoryBuffer frame;
    // Written by hand so that the announced length need not match the bytes that follow; the
    // caller answers for both.
    frame << length << id;
    if (bodyLength > 0)
        frame.Append(body, bodyLength);
    if (send_ && started_) {
        send_->EncryptBlock(frame.data, HeaderSize);
        if (frame.size > HeaderSize)
            send_->EncryptBlock(frame.data + HeaderSize, frame.size - HeaderSize);
    }
    SendBytes(frame.data, frame.size);
}

}  // namespace testbed
