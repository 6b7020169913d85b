/*
 * Runs one control session with the media server, from the connect to the close. Once connected it
 * sends the initial request, imports the session key from the answer, asks for a session, and
 * hands the granted ports and keys to the owning MediaControl and its MediaExchange. After that it
 * translates application sharing requests and answers between XML documents and protocol messages.
 * The owner may go at any time, so it is reached through the shared ControlLink and under that
 * link's lock. A failed set-up goes through Fail, and OnDisconnected tells the owner, whatever
 * ended the connection.
 */
#include "corvex/media/MediaServerControlConnection.h"

#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/StatisticCollector.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "corvex/shell/CorvexShell.h"

namespace {

enum LogCode : std::int32_t {
    Established = 6016,
    ConnectFailed = 6017,
    Closed = 6018,
    Created = 6200,
    Deleted = 6201,
};

// WSAETIMEDOUT, the error a server silent past the answer time-out is logged with.
constexpr std::int32_t TimedOut = 10060;

constexpr std::int16_t SessionPid = 1;
constexpr std::uint32_t SessionCapabilities = 3;
const char* const SessionName = "Local User";

// Parsed on the first call and kept, since each request built here carries the same version. The
// initialisation of a local static is thread-safe, so connections on different workers can share
// it.
const ctl::VersionInfo& SessionVersion()
{
    static const ctl::VersionInfo version = [] {
        ctl::VersionInfo parsed;
        parsed.Set(protocol::VersionText(protocol::MakeVersion(1, 0, 40, 0)).c_str());
        return parsed;
    }();
    return version;
}

std::unique_ptr<protocol::Message> Request(const char* name)
{
    return std::make_unique<protocol::Message>(SessionPid, SessionVersion(), name);
}

// The connection's address goes into the line, so the lines of one connection can be told from
// those of another open at the same time.
void Log(std::int32_t code, const char* text, const void* connection)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, text, reinterpret_cast<std::uintptr_t>(connection)));
}

// A line of its own for why a session ended before it was granted.
void Note(const ctl::String& text, const void* connection)
{
    // Sent under code 0 and without asking IsLogEnabled, unlike Log above.
    ctl::ReportCenter::Dispatch(
        corvex::LogInfo(corvex::LogInfo::TextKind, 0, text.c_str(), reinterpret_cast<std::uintptr_t>(connection)));
}

// A sharing answer's result: RET.VAL 0 on success, else the code the error
// number maps to (3 for anything it does not name), with the catalogue text.
std::unique_ptr<ctl::XMLDocument> SharingAnswer(const protocol::Message& message, std::int32_t rid,
                                                std::int32_t (*mapError)(std::int32_t))
{
    // Set before the reading, so that a message without SUCCESS, or a failure without ERR.NUM,
    // still gives an answer, with result 3.
    std::int32_t result = 3;
    try {
        bool success = false;
        message.GetValue("SUCCESS", success);
        if (success) {
            result = 0;
        } else {
            // Read just for a failure: a successful message need not carry an error number.
            std::int32_t error = 0;
            message.GetValue("ERR.NUM", error);
            result = mapError(error);
        }
    } catch (const ctl::XMLException&) {
    }
    auto answer = std::make_unique<ctl::XMLDocument>();
    answer->SetValue("RID", rid);
    corvex::CorvexShell::SetResult(*answer, result);
    return answer;
}

// The server's numbers and the results are different sets: the server's 3 becomes 17, while its 4
// becomes 3. A number must therefore be mapped once only.
std::int32_t StartError(std::int32_t error)
{
    return error == 3 ? 17 : 3;
}

// Knows one error more than a start does: 3 becomes 17, 4 becomes 18, and 5, for example, becomes
// 3.
std::int32_t StopError(std::int32_t error)
{
    switch (error) {
    case 3:
        return 17;
    case 4:
        return 18;
    default:
        return 3;
    }
}

}  // namespace

// Shared by all connections. It is read when a deadline is set, so a change does not move a
// deadline that already runs.
std::atomic<std::int32_t> MediaServerControlConnection::answerTimeoutMs_{DefaultAnswerTimeoutMs};

MediaServerControlConnection::MediaServerControlConnection(std::shared_ptr<ControlLink> link)
    : link_(std::move(link))
{
    Log(Created, nullptr, this);
}

MediaServerControlConnection::~MediaServerControlConnection()
{
    Log(Deleted, nullptr, this);
}

void MediaServerControlConnection::SetAnswerTimeout(std::int32_t milliseconds)
{
    answerTimeoutMs_ = milliseconds;
}

// Runs the action under the link's lock, which MediaControl also takes to clear the owner when it
// lets the connection go, so the owner cannot vanish halfway. Without an owner the action is
// skipped silently: callers give their results a default first.
template <typename Action>
void MediaServerControlConnection::WithOwner(Action action)
{
    ctl::ScopedLock guard(link_->lock);
    if (link_->owner)
        action(*link_->owner);
}

void MediaServerControlConnection::OnEstablishConnection(const ctl::String& host, std::uint16_t port,
                                                         std::uint16_t tunnel)
{
    // A copy of its own, because the statistics and the session request need the id later, when
    // the owner may have gone.
    WithOwner([&](MediaControl& owner) { conference_ = owner.Session().conferenceId; });
    // Taken before the connect, so one time limit covers the connect, the key exchange and the
    // wait for the session together.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs_.load());
    deadlineArmed_ = true;
    corvex::NetworkConnection::Connect(host, port, tunnel, false);
}

// Whether the deadline still counts. It does from the start of the connect until the session is
// granted, and after that for as long as the owner's join is unanswered. Once the join is
// answered, or the owner has gone after the grant, a quiet connection may stay open without limit.
bool MediaServerControlConnection::AwaitingOutcome()
{
    if (!deadlineArmed_ || closing_)
        return false;
    if (!sessionGranted_)
        return true;
    // Stays false when there is no owner left, as nobody waits for the join then.
    bool pending = false;
    WithOwner([&](MediaControl& owner) { pending = owner.JoinPending(); });
    return pending;
}

// Gives the milliseconds left until the deadline, or -1 when nothing is awaited. With 1500 ms left
// it returns 1500; at 200 ms past the deadline it returns 0 and not -200, so a missed deadline is
// not mistaken for having none.
std::int32_t MediaServerControlConnection::GetIdleTimeout()
{
    if (!AwaitingOutcome())
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<std::int32_t>(left.count()) : 0;
}

void MediaServerControlConnection::OnIdle()
{
    // Both are checked again, as the join may have been answered since the time-out was computed.
    // The rounding down to whole milliseconds can also bring the call slightly early: with 0.4 ms
    // left the time-out was 0.
    if (!AwaitingOutcome() || std::chrono::steady_clock::now() < deadline_)
        return;
    if (sessionGranted_) {
        // Granted, but the call to the conferencing application neither came
        // up nor failed: the join fails as any set-up that stalls, instead of
        // leaving the user in a conference without voice.
        Fail(0, "Media server session: the media did not come up in time after the session was granted.");
        return;
    }
    // Any stall before the grant is logged as a failed connect with error 10060, also when the
    // socket did connect and the server then stayed silent.
    ctl::String text;
    text.Format(corvex::name_of(ConnectFailed), static_cast<int>(TimedOut));
    Fail(ConnectFailed, text);
}

// Logs the reason, under its code or as a plain note for code 0, and starts the close. It does not
// tell the owner itself: a pending join is failed in OnDisconnected, the one place for it however
// the connection ends.
void MediaServerControlConnection::Fail(std::int32_t logCode, const ctl::String& text)
{
    if (logCode != 0)
        Log(logCode, text.c_str(), this);
    else
        Note(text, this);
    Disconnect();
}

void MediaServerControlConnection::Disconnect()
{
    corvex::NetworkConnection::Disconnect();
    // The rest of the closing is left to the queue. The job is a shared instance, the same one
    // MediaControl pushes to let go of a connection, and not allocated for each use.
    Queue().Push(&corvex::DisconnectJob::Instance());
}

void MediaServerControlConnection::OnConnected(std::int32_t error)
{
    if (closing_)
        return;
    if (error != 0) {
        ctl::String text;
        text.Format(corvex::name_of(ConnectFailed), static_cast<int>(error));
        Fail(ConnectFailed, text);
        return;
    }
    // Made or shared with an earlier connection of the conference still
    // closing: either way this connection removes its registration at the end.
    StatisticCollector::Instance().AddConference(conference_);
    // Remembered so that OnDisconnected removes a registration only if one was made; a connect
    // that failed never got this far.
    statisticsAdded_ = true;
    Log(Established, nullptr, this);
    SendInitialConnect();
}

// The first message of the session. It goes out before any codec is set, since the session key
// comes only with its answer.
void MediaServerControlConnection::SendInitialConnect()
{
    auto request = protocol::InitialConnectRequest();
    if (!request) {
        Fail(0, "Media server session: the exchange key cannot be exported.");
        return;
    }
    SendMessage(std::move(request));
}

// Takes the message over. A protocol error is reported and goes no further, so the connection
// stays up; a set-up request lost this way looks like a silent server and is ended by the
// deadline.
void MediaServerControlConnection::SendMessage(std::unique_ptr<protocol::Message> message)
{
    try {
        protocol::Send(this, std::move(message));
    } catch (const protocol::ProtocolException& error) {
        ctl::ReportCenter::Dispatch(error);
    }
}

void MediaServerControlConnection::OnReceive()
{
    // Bytes that arrive during the close are not read: the codecs may be gone already and the
    // owner has been told.
    if (closing_)
        return;
    const std::int32_t count = Receive(buffer_, sizeof buffer_);
    if (count <= 0)
        return;
    try {
        protocol::FeedBytes(this, buffer_, static_cast<std::uint32_t>(count));
    } catch (const protocol::ProtocolException& error) {
        // The stream cannot be followed past a header that is not one.
        ctl::ReportCenter::Dispatch(error);
        Fail(0, "Media server session: a message header cannot be read.");
    }
}

// Ends the connection, once. The order matters: the registration goes first, then the owner is
// told and unlinked, and only then do the codecs and the socket go.
void MediaServerControlConnection::OnDisconnected()
{
    if (closing_)
        return;
    // Set before all other steps, so that a second call, or a receive or idle call during the
    // close, returns at once.
    closing_ = true;
    Log(Closed, nullptr, this);
    if (statisticsAdded_)
        StatisticCollector::Instance().RemoveConference(conference_);
    {
        // Held while the owner is told, so that a control being destroyed waits here for the call
        // to return. ConnectionClosed takes the control's own lock inside this one;
        // ReleaseConnection lets that lock go before it takes the link's, so the two cannot block
        // each other.
        ctl::ScopedLock guard(link_->lock);
        // Whatever ended it, a join still pending fails (the session
        // granted or not), and a joined conference is lost.
        if (MediaControl* owner = link_->owner)
            owner->ConnectionClosed(this);
        link_->owner = nullptr;
        // Tells ReleaseConnection, which may already hold a pointer to this connection, not to
        // push to its queue any more.
        link_->closed = true;
    }
    SetCodecs(nullptr, nullptr);
    corvex::NetworkConnection::Disconnect();
    // Pushed last, after the link is marked closed, so no release by the control can still be
    // using this queue.
    Queue().Push(&corvex::CloseJob::Instance());
}

void MediaServerControlConnection::OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request)
{
    // The request belongs to this method, and web requests are not served on this connection.
    delete request;
}

// The server's answer to the first message. It brings the session key, after which the session
// itself can be requested.
void MediaServerControlConnection::InitialConnectRS(protocol::Message* message)
{
    ctl::XMLDocument scratch;
    try {
        ctl::String key;
        message->GetValue("APP.SK", key);
        // ImportSessionKey reads the key from an XML document under SK, while the message holds it
        // under APP.SK, hence the scratch document.
        scratch.SetValue("SK", key);
    } catch (const ctl::XMLException&) {
        Fail(0, "Media server session: InitialConnectRS carries no session key.");
        return;
    }
    // Two codecs from the same key, one for each direction, so that receiving and sending do not
    // share an object.
    auto receive = std::make_unique<ctl::SecurityCodec>();
    auto send = std::make_unique<ctl::SecurityCodec>();
    if (!receive->ImportSessionKey(scratch) || !send->ImportSessionKey(scratch)) {
        Fail(0, "Media server session: the session key cannot be imported.");
        return;
    }
    // In place before SessionRQ is sent, which makes it the first request to go out with the
    // codecs set.
    SetCodecs(std::move(receive), std::move(send));
    auto request = Request("SessionRQ");
    request->SetValue("CID", conference_);
    request->SetValue("NAME", SessionName);
    request->SetValue("CAP", SessionCapabilities);
    SendMessage(std::move(request));
}

void MediaServerControlConnection::InitialConnectRJ(protocol::Message*)
{
    // A refusal ends the connection, and the owner's pending join fails with it as unreachable.
    Fail(0, "Media server session: InitialConnectRJ.");
}

void MediaServerControlConnection::SessionRJ(protocol::Message*)
{
    Fail(0, "Media server session: SessionRJ.");
}

void MediaServerControlConnection::SessionRS(protocol::Message* message)
{
    // Read whole before anything is stored: a session that lacks a key is
    // refused as a whole.
    MediaSession granted;
    std::uint32_t capabilities = 0;
    ctl::String name;
    // Each of these values must be there, even the stream keys when CRYPT is false and the ports
    // of a medium the user has switched off. One missing value fails the session.
    try {
        message->GetValue("SID", granted.sessionId);
        message->GetValue("CAP", capabilities);
        message->GetValue("NAME", name);
        message->GetValue("VOICE.IN", granted.voiceIn);
        message->GetValue("VOICE.OUT", granted.voiceOut);
        message->GetValue("VOICET.IN", granted.voiceInTunnel);
        message->GetValue("VOICET.OUT", granted.voiceOutTunnel);
        message->GetValue("VIDEO.IN", granted.videoIn);
        message->GetValue("VIDEO.OUT", granted.videoOut);
        message->GetValue("VIDEOT.IN", granted.videoInTunnel);
        message->GetValue("VIDEOT.OUT", granted.videoOutTunnel);
        message->GetValue("DATA", granted.data);
        message->GetValue("DATAT", granted.dataTunnel);
        message->GetValue("CRYPT", granted.crypt);
        message->GetValue("VOICE.IN.SK", granted.voiceInKey);
        message->GetValue("VOICE.OUT.SK", granted.voiceOutKey);
        message->GetValue("VIDEO.IN.SK", granted.videoInKey);
        message->GetValue("VIDEO.OUT.SK", granted.videoOutKey);
        message->GetValue("DATA.SK", granted.dataKey);
    } catch (const ctl::XMLException&) {
        Fail(0, "Media server session: SessionRS lacks a key.");
        return;
    }
    // From here AwaitingOutcome goes by the owner's pending join and no longer by the missing
    // grant.
    sessionGranted_ = true;
    // The media have as long again to come up.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs_.load());
    // The exchange is told after the owner's link is let go: the exchange
    // closes its owner's connection under its own lock, which takes that link's
    // lock after it, so the two are never taken the other way round.
    MediaExchange* exchange = nullptr;
    const MediaControl* from = nullptr;
    ctl::String conferencingHost;
    bool voice = false, video = false, data = false;
    WithOwner([&](MediaControl& owner) {
        MediaSession& session = owner.Session();
        // Copied field by field, because the owner's session already holds the host, the control
        // ports, the conference id and the media switches from Connect. Assigning the whole of
        // granted would reset those to their defaults.
        session.sessionId = granted.sessionId;
        session.voiceIn = granted.voiceIn;
        session.voiceOut = granted.voiceOut;
        session.voiceInTunnel = granted.voiceInTunnel;
        session.voiceOutTunnel = granted.voiceOutTunnel;
        session.videoIn = granted.videoIn;
        session.videoOut = granted.videoOut;
        session.videoInTunnel = granted.videoInTunnel;
        session.videoOutTunnel = granted.videoOutTunnel;
        session.data = granted.data;
        session.dataTunnel = granted.dataTunnel;
        session.crypt = granted.crypt;
        session.voiceInKey = granted.voiceInKey;
        session.voiceOutKey = granted.voiceOutKey;
        session.videoInKey = granted.videoInKey;
        session.videoOutKey = granted.videoOutKey;
        session.dataKey = granted.dataKey;
        exchange = owner.Exchange();
        // Used afterwards only for comparison: OnSession drops the grant if the exchange serves
        // another control by then. It must not be dereferenced there, as the control may go once
        // the link's lock is free.
        from = &owner;
        conferencingHost = owner.ConferencingHost();
        voice = session.voice;
        video = session.video;
        data = session.dataEnabled;
    });
    // Null when the owner has gone or has already given up its exchange; the grant then has no
    // taker.
    if (exchange)
        exchange->OnSession(conferencingHost, capabilities, name, voice, video, data, from);
}

// Takes the request over and turns it into the protocol message for its RID. The names differ on
// the two sides: GLM.BNDW, for instance, is sent as BNDW, and USER.NAME as SCN.
void MediaServerControlConnection::OnXmlRequest(ctl::XMLDocument* request)
{
    std::unique_ptr<ctl::XMLDocument> owned(request);
    std::unique_ptr<protocol::Message> message;
    try {
        std::int32_t rid = 0;
        owned->GetValue("RID", rid);
        switch (rid) {
        case MediaControl::RidGlimraStart:
        case MediaControl::RidGlimraStop:
            message = Request(rid == MediaControl::RidGlimraStart ? "GlimraStartRQ" : "GlimraStopRQ");
            // The ids are read from the owner at this moment, since the session id is known only
            // after SessionRS has stored it.
            WithOwner([&](MediaControl& owner) {
                message->SetValue("SID", owner.Session().sessionId);
                message->SetValue("CONF.ID", owner.Session().conferenceId);
            });
            break;
        case MediaControl::RidGlimraJoin:
            message = Request("GlimraJoinRQ");
            break;
        case MediaControl::RidGlimraInvite:
            message = Request("GlimraInviteDisplaysRQ");
            break;
        case MediaControl::RidGlimraParams: {
            bool control = false;
            std::uint32_t bandwidth = 0;
            ctl::String user;
            // All three are read before the message is built, so a request that lacks one is
            // dropped whole.
            owned->GetValue("GLM.CTRL", control);
            owned->GetValue("GLM.BNDW", bandwidth);
            owned->GetValue("USER.NAME", user);
            message = Request("GlimraChangeParamsRQ");
            message->SetValue("CTRL", control);
            message->SetValue("BNDW", bandwidth);
            message->SetValue("SCN", user);
            break;
        }
        default:
            // A RID with no counterpart in the protocol is dropped without an answer.
            return;
        }
    } catch (const ctl::XMLException&) {
        // A request without its keys sends nothing.
        return;
    }
    SendMessage(std::move(message));
}

void MediaServerControlConnection::GlimraStartRS(protocol::Message* message)
{
    auto answer = SharingAnswer(*message, MediaControl::RidGlimraStartAnswer, StartError);
    // The release stands inside the action on purpose: with no owner the action does not run, and
    // the answer is freed here instead of leaking.
    WithOwner([&](MediaControl& owner) { owner.Notify(answer.release()); });
}

void MediaServerControlConnection::GlimraStopRS(protocol::Message* message)
{
    auto answer = SharingAnswer(*message, MediaControl::RidGlimraStopAnswer, StopError);
    WithOwner([&](MediaControl& owner) { owner.Notify(answer.release()); });
}

// The server's invitation carries nothing that is passed on; the owner gets a document with the
// RID alone.
void MediaServerControlConnection::GlimraInviteRQ(protocol::Message*)
{
    auto answer = std::make_unique<ctl::XMLDocument>();
    answer->SetValue("RID", static_cast<std::int32_t>(MediaControl::RidGlimraInvitation));
    WithOwner([&](MediaControl& owner) { owner.Notify(answer.release()); });
}

// The way back of the parameter change in OnXmlRequest: CTRL, BNDW and SCN become GLM.CTRL,
// GLM.BNDW and USER.NAME again. All are read before the answer is filled, so no half-filled one
// reaches the owner.
void MediaServerControlConnection::GlimraChangeParamsRS(protocol::Message* message)
{
    auto answer = std::make_unique<ctl::XMLDocument>();
    try {
        bool control = false;
        std::uint32_t bandwidth = 0;
        ctl::String user;
        message->GetValue("CTRL", control);
        message->GetValue("BNDW", bandwidth);
        message->GetValue("SCN", user);
        answer->SetValue("RID", static_cast<std::int32_t>(MediaControl::RidGlimraParamsChanged));
        answer->SetValue("GLM.BNDW", bandwidth);
        answer->SetValue("GLM.CTRL", control);
        answer->SetValue("USER.NAME", user);
    } catch (const ctl::XMLException&) {
        Note("Media server session: GlimraChangeParamsRS lacks a key and is dropped.", this);
        return;
    }
    WithOwner([&](MediaControl& owner) { owner.Notify(answer.release()); });
}

// Goes straight to the process-wide ApplicationSharing and not through the owner. A message
// without CON is ignored, so it is not taken for a disconnected display.
void MediaServerControlConnection::DisplayConnectedRS(protocol::Message* message)
{
    bool connected = false;
    try {
        message->GetValue("CON", connected);
    } catch (const ctl::XMLException&) {
        return;
    }
    cxa::ApplicationSharing::Instance().DisplayConnected(connected);
}
