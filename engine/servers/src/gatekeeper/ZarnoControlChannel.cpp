/*
 * Registers the engine with a gatekeeper over one connection and reports one outcome to the
 * ZarnoControlCenter that made the channel. Connecting starts a deadline and sends the initial
 * request; its reply brings the session key for the codecs, under which RegisterRQ goes out, and
 * the next reply fills the property document and the owner's queue-server data. Results go through
 * Finish, where the first one sets finished_ and wins, and a queued job then disconnects. Once
 * closing_ is set nothing more is read, and OnStop releases the centre.
 */
#include "corvex/servers/gatekeeper/ZarnoControlChannel.h"

#include <array>
#include <string_view>

#include "ctl/GlobalUniqueId.h"
#include "ctl/InitializationFile.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "ctl/XMLException.h"
#include "corvex/servers/gatekeeper/GatekeeperOwner.h"
#include "corvex/servers/gatekeeper/ZarnoControlCenter.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"

namespace {

// The codes are passed to IsLogEnabled, and 6001 and 6036 also fetch their format text from the
// catalogue, so changing one of those numbers changes the text that gets formatted.
enum LogCode : std::int32_t {
    GatekeeperConnected = 6000,
    GatekeeperConnectFailed = 6001,
    GatekeeperClosed = 6002,
    QueueServerData = 6036,
    ChannelCreated = 6202,
    ChannelDeleted = 6203,
};

// WSAETIMEDOUT, the error a registration that ran out of time is logged with.
constexpr std::int32_t TimedOut = 10060;

constexpr std::int16_t RegistrationPid = 1;
constexpr std::int32_t ApplicationType = 7;
// A stored PWD of any other size stops FillRegisterRequest, and RegisterRQ then goes out without
// fields.
constexpr std::uint32_t PasswordDigestLength = 36;

const ctl::VersionInfo& ConversationVersion()
{
    static const ctl::VersionInfo version = protocol::MakeVersion(1, 0, 40, 0);
    return version;
}

// The engine's own version and the queue protocol's, as RegisterRQ names them.
const char* const EngineVersion = "1.0.0043.0";
const char* const QueueProtocolVersion = "1.0.0040.0";

// Whether the dotted version text names a later version than ours, part by
// part as numbers ("1.0.0050.0" after "1.0.0043.0"). A text that is no
// version is not newer.
bool IsNewerVersion(std::string_view offered, std::string_view own)
{
    // Splits a text into four numbers, with missing parts counting as 0, so "1.0" becomes 1, 0, 0,
    // 0. A dot must follow a digit and a fourth dot is refused; an empty text or one that ends in
    // a dot fails as well.
    const auto parts = [](std::string_view text, std::array<std::uint32_t, 4>& out) {
        out.fill(0);
        std::size_t index = 0;
        bool digits = false;
        for (const char c : text) {
            if (c >= '0' && c <= '9') {
                // Tested before the multiplication so that a part cannot overflow: 100000000 may
                // still grow to at most 1000000009, which fits in 32 bits, and a further digit is
                // then refused.
                if (out[index] > 100000000u)
                    return false;
                out[index] = out[index] * 10 + static_cast<std::uint32_t>(c - '0');
                digits = true;
            } else if (c == '.' && digits && index + 1 < out.size()) {
                ++index;
                digits = false;
            } else {
                return false;
            }
        }
        return digits;
    };
    std::array<std::uint32_t, 4> theirs{};
    std::array<std::uint32_t, 4> ours{};
    // Arrays compare from the first element on, so 1, 0, 50, 0 is later than 1, 0, 43, 0, while
    // equal versions give false.
    return parts(offered, theirs) && parts(own, ours) && theirs > ours;
}

enum class Kind { Text, Number, Flag };

// The profile RegisterRS carries, copied into the sign-in document under the
// same names, in the order they are read.
constexpr struct {
    const char* key;
    Kind kind;
} kProfile[] = {
    {"USER.FNAME", Kind::Text}, {"USER.LNAME", Kind::Text}, {"USER.ADDR", Kind::Text},
    {"USER.CITY", Kind::Text},  {"USER.STATE", Kind::Text}, {"USER.ZIP", Kind::Text},
    {"USER.COUNTRY", Kind::Text}, {"USER.TZ", Kind::Number}, {"USER.HPH", Kind::Text},
    {"USER.CPH", Kind::Text},   {"USER.BPH", Kind::Text},   {"USER.FAX", Kind::Text},
    {"USER.EML", Kind::Text},   {"USER.BMSG", Kind::Text},  {"USER.NAMSG", Kind::Text},
    {"USER.NAT", Kind::Number}, {"USER.PWC", Kind::Flag},   {"APP.UPAV", Kind::Flag},
};

// The directory web servers RegisterRS names and the settings they replace.
constexpr struct {
    const char* key;
    const char* setting;
} kDirectoryServers[] = {
    {"ZONE.W1", "DirectoryURL1"},
    {"ZONE.W2", "DirectoryURL2"},
};

// The type of the local picks the overload, so a value is read and written as the same type. An
// XMLException is not caught here; RegisterRS turns it into a failed registration.
void CopyValue(const ctl::XMLDocument& from, ctl::XMLDocument& to, const char* key, Kind kind)
{
    switch (kind) {
    case Kind::Text: {
        ctl::String value;
        from.GetValue(key, value);
        to.SetValue(key, value);
        break;
    }
    case Kind::Number: {
        std::int32_t value = 0;
        from.GetValue(key, value);
        to.SetValue(key, value);
        break;
    }
    case Kind::Flag: {
        bool value = false;
        from.GetValue(key, value);
        to.SetValue(key, value);
        break;
    }
    }
}

// The channel's address goes along as a number, which tells the entries of different channels
// apart.
void Log(std::int32_t code, const ctl::String& text, const void* channel)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, text.c_str(), reinterpret_cast<std::uintptr_t>(channel)));
}

void Log(std::int32_t code, const void* channel)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, nullptr, reinterpret_cast<std::uintptr_t>(channel)));
}

// The catalogue text of 6001 is used as the format string and has to take exactly one int, for
// example 10060 after a timeout.
void LogConnectFailure(std::int32_t error, const void* channel)
{
    ctl::String text;
    text.Format(corvex::name_of(GatekeeperConnectFailed), static_cast<int>(error));
    Log(GatekeeperConnectFailed, text, channel);
}

}  // namespace

// One value for all channels, atomic so that it can be set while a worker reads it. It is read
// when a connection starts, so a change leaves deadlines that are already running alone.
std::atomic<std::int32_t> ZarnoControlChannel::registrationTimeoutMs_{DefaultRegistrationTimeoutMs};

ZarnoControlChannel::ZarnoControlChannel(ZarnoControlCenter* owner) : owner_(owner)
{
    Log(ChannelCreated, this);
}

ZarnoControlChannel::~ZarnoControlChannel()
{
    Log(ChannelDeleted, this);
}

void ZarnoControlChannel::SetRegistrationTimeout(std::int32_t milliseconds)
{
    registrationTimeoutMs_ = milliseconds;
}

// The deadline is set before connecting, so the connect and both exchanges with the gatekeeper
// share one allowance. The steady clock keeps it independent of changes to the system time.
void ZarnoControlChannel::OnEstablishConnection(const ctl::String& host, std::uint16_t port, std::uint16_t tunnel)
{
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(registrationTimeoutMs_.load());
    deadlineArmed_ = true;
    corvex::NetworkConnection::Connect(host, port, tunnel, false);
}

// Gives the milliseconds left until the deadline, 0 once it has passed, and -1 when no deadline
// applies: before the connect starts and after a result was given.
std::int32_t ZarnoControlChannel::GetIdleTimeout()
{
    if (!deadlineArmed_ || finished_)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<std::int32_t>(left.count()) : 0;
}

// The clock is checked again because GetIdleTimeout rounds down: with 0.4 ms left it returns 0,
// and a call at that moment must not end the registration yet.
void ZarnoControlChannel::OnIdle()
{
    if (!deadlineArmed_ || finished_ || std::chrono::steady_clock::now() < deadline_)
        return;
    LogConnectFailure(TimedOut, this);
    Finish(ZarnoControlCenter::Failed);
}

void ZarnoControlChannel::OnConnected(std::int32_t error)
{
    if (error != 0) {
        LogConnectFailure(error, this);
        Finish(ZarnoControlCenter::Failed);
        return;
    }
    Log(GatekeeperConnected, this);
    if (!SendInitialConnect()) {
        ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 5026,
                                                    "ZarnoControlChannel::OnConnected()",
                                                    reinterpret_cast<std::uintptr_t>(this)));
        Finish(ZarnoControlCenter::Failed);
    }
}

// False means only that no request could be built. A ProtocolException during sending is handled
// in SendMessage, which ends the registration itself, and this still returns true.
bool ZarnoControlChannel::SendInitialConnect()
{
    auto request = protocol::InitialConnectRequest();
    if (!request)
        return false;
    SendMessage(std::move(request));
    return true;
}

// The message is sealed with whatever send codec is installed at this moment, so codecs have to be
// set or cleared before the call.
void ZarnoControlChannel::SendMessage(std::unique_ptr<protocol::Message> message)
{
    try {
        protocol::Send(this, std::move(message));
    } catch (const protocol::ProtocolException& error) {
        ctl::ReportCenter::Dispatch(error);
        Finish(ZarnoControlCenter::Failed);
    }
}

void ZarnoControlChannel::OnReceive()
{
    if (closing_)
        return;
    const std::int32_t count = Receive(buffer_, sizeof buffer_);
    if (count <= 0)
        return;
    try {
        // Handlers run inside this call, once for each complete message. The bytes are appended to
        // the entity's pending message, so a partial one waits there and buffer_ is free for the
        // next read.
        protocol::FeedBytes(this, buffer_, static_cast<std::uint32_t>(count));
    } catch (const protocol::ProtocolException& error) {
        // The stream cannot be followed past a header that is not one.
        ctl::ReportCenter::Dispatch(error);
        Finish(ZarnoControlCenter::Failed);
    }
}

// A connection lost before any result counts as Failed. When the centre itself asked for the
// disconnect, its stopping_ flag makes Notify drop that result.
void ZarnoControlChannel::OnDisconnected()
{
    if (closing_)
        return;
    // Set before anything else, so that a second call returns at once and OnReceive stops reading.
    closing_ = true;
    Log(GatekeeperClosed, this);
    if (!finished_) {
        finished_ = true;
        if (owner_)
            owner_->Notify(ZarnoControlCenter::Failed);
    }
    Disconnect();
    Queue().Push(&corvex::CloseJob::Instance());
}

// ResetChannel wakes a centre waiting in Disconnect, and its destructor waits there too, so the
// centre may be gone soon afterwards. The pointer is therefore cleared and not used again.
void ZarnoControlChannel::OnStop()
{
    if (owner_)
        owner_->ResetChannel(this);
    owner_ = nullptr;
}

// The document is handed over with the call, so it is freed here even though the request is not
// served.
void ZarnoControlChannel::OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request)
{
    delete request;
}

void ZarnoControlChannel::OnXmlRequest(ctl::XMLDocument* request)
{
    delete request;
}

// Only the first result reaches the centre; a later failure cannot overturn a Registered. The
// disconnect is queued rather than done here because this often runs inside a handler called from
// FeedBytes, which still has to return through the channel.
void ZarnoControlChannel::Finish(std::int32_t state)
{
    if (!finished_) {
        finished_ = true;
        if (owner_)
            owner_->Notify(state);
    }
    Queue().Push(&corvex::DisconnectJob::Instance());
}

void ZarnoControlChannel::InitialConnectRJ(protocol::Message*)
{
    Finish(ZarnoControlCenter::Failed);
}

// Answers the first reply with RegisterRQ. FillRegisterRequest installs the codecs before the
// request is sent, so a filled request is sealed with the new session key.
void ZarnoControlChannel::InitialConnectRS(protocol::Message* message)
{
    auto request = std::make_unique<protocol::Message>(RegistrationPid, ConversationVersion(), "RegisterRQ");
    bool filled = false;
    ctl::XMLDocument* properties = owner_ ? owner_->GetPropertyDocument() : nullptr;
    if (!properties) {
        Finish(ZarnoControlCenter::Failed);
        return;
    }
    try {
        filled = FillRegisterRequest(*request, *message, *properties);
    } catch (const ctl::XMLException& error) {
        // A registration that has ended sends nothing more.
        ctl::ReportCenter::Dispatch(error);
        SetCodecs(nullptr, nullptr);
        Finish(ZarnoControlCenter::Failed);
        return;
    }
    // Without credentials the request goes out plain and empty, and the
    // gatekeeper's answer decides.
    if (!filled)
        SetCodecs(nullptr, nullptr);
    SendMessage(std::move(request));
}

// Returns false when a key, the challenge or the password digest cannot be used. The codecs may
// already be installed by then, so the caller has to clear them before it sends the request plain.
bool ZarnoControlChannel::FillRegisterRequest(protocol::Message& request, protocol::Message& answer,
                                              ctl::XMLDocument& properties)
{
    ctl::MemoryBuffer sessionKey;
    answer.GetValue("APP.SK", sessionKey);
    auto receive = std::make_unique<ctl::SecurityCodec>();
    auto send = std::make_unique<ctl::SecurityCodec>();
    // Both directions import the same session key, each into a codec of its own.
    if (!receive->ImportSessionKey(sessionKey) || !send->ImportSessionKey(sessionKey))
        return false;
    SetCodecs(std::move(receive), std::move(send));

    ctl::String user;
    properties.GetValue("UID", user);
    ctl::MemoryBuffer passwordDigest;
    properties.GetValue("PWD", passwordDigest);
    ctl::MemoryBuffer challenge;
    answer.GetValue("APP.SD", challenge);

    ctl::MemoryBuffer signatureKey, passwordSignature, challengeSignature;
    // Decrypt works in place: from here on the challenge holds the plain bytes that are signed
    // below.
    if (!receiveCodec->Decrypt(challenge) || !ctl::SecurityCodec::ExportSignatureKey(signatureKey))
        return false;
    // PWD is already a digest, so it goes through SignHash, whereas the challenge goes through
    // Sign.
    if (passwordDigest.size != PasswordDigestLength || !receiveCodec->SignHash(passwordDigest, passwordSignature))
        return false;
    if (!receiveCodec->Sign(challenge, challengeSignature))
        return false;

    // Fields are set only after every check has passed, so a false return leaves the request
    // empty.
    request.SetValue("APP.TYPE", ApplicationType);
    request.SetValue("APP.VER", EngineVersion);
    request.SetValue("ZQKV", QueueProtocolVersion);
    request.SetValue("UID", user);
    request.SetValue("PWD", passwordSignature);
    request.SetValue("SID", owner_ ? owner_->GetSiteId() : 0);
    request.SetValue("APP.SD", challengeSignature);
    request.SetValue("APP.SGK", signatureKey);
    return true;
}

void ZarnoControlChannel::RegisterRS(protocol::Message* message)
{
    ctl::XMLDocument* properties = owner_ ? owner_->GetPropertyDocument() : nullptr;
    if (!properties) {
        Finish(ZarnoControlCenter::Failed);
        return;
    }
    try {
        ReadRegistration(*message, *properties);
    } catch (const ctl::XMLException& error) {
        ctl::ReportCenter::Dispatch(error);
        Finish(ZarnoControlCenter::Failed);
    }
}

// The queue server, ticket and user reach the owner only after all reads have succeeded. An
// XMLException on the way hands over none of them, though the property document may already hold
// part of the profile.
void ZarnoControlChannel::ReadRegistration(protocol::Message& answer, ctl::XMLDocument& properties)
{
    ctl::GlobalUniqueId userId, ticket;
    ctl::String host;
    std::uint16_t tunnel = 0, port = 0, tunnelPort = 0, userType = 0;
    answer.GetValue("CID", userId);
    answer.GetValue("S.TID", ticket);
    answer.GetValue("S.IP", host);
    answer.GetValue("S.TUNNEL", tunnel);
    answer.GetValue("S.PORT", port);
    answer.GetValue("S.PORT.TUNNEL", tunnelPort);
    answer.GetValue("USER.TYPE", userType);

    for (const auto& [key, kind] : kProfile)
        CopyValue(answer, properties, key, kind);
    // Read again because CopyValue does not give back the flag it copied with the profile.
    bool upgrade = false;
    answer.GetValue("APP.UPAV", upgrade);
    GatekeeperOwner* owner = owner_ ? owner_->Owner() : nullptr;
    if (upgrade) {
        ctl::String available;
        answer.GetValue("APP.AVER", available);
        properties.SetValue("APP.AVER", available);
        if (owner)
            owner->SetAvailableVersion(available);
    }

    ctl::String directories[std::size(kDirectoryServers)];
    // Both names are read before either is written, so a failed read leaves the settings file as
    // it was. An empty name keeps the setting already there.
    for (std::size_t i = 0; i < std::size(kDirectoryServers); ++i)
        answer.GetValue(kDirectoryServers[i].key, directories[i]);
    ctl::InitializationFile settings("Zarno.INI");
    for (std::size_t i = 0; i < std::size(kDirectoryServers); ++i)
        if (!directories[i].empty())
            settings.WriteString("Corvex", kDirectoryServers[i].setting, directories[i].c_str());

    if (owner) {
        owner->SetQueueServer(host, tunnel, port, tunnelPort);
        owner->SetTicket(ticket);
        owner->SetUserId(userId);
        owner->SetUserType(userType);
    }
    if (corvex::IsLogEnabled(QueueServerData)) {
        ctl::String text;
        // The argument order is host, port, tunnel port, tunnel, unlike that of SetQueueServer;
        // the catalogue text has to match it.
        text.Format(corvex::name_of(QueueServerData), host.c_str(), port, tunnelPort, tunnel);
        Log(QueueServerData, text, this);
    }
    // Comes last because Notify calls the owner's OnRegistered directly, and the owner must have
    // its queue server and ticket by then.
    Finish(ZarnoControlCenter::Registered);
}

// Tells an outdated engine from a refused user by the version on offer: "1.0.0050.0" gives
// VersionTooOld, while an empty text or "1.0.0043.0" gives Failed.
void ZarnoControlChannel::RegisterRJ(protocol::Message* message)
{
    try {
        std::int32_t error = 0;
        message->GetValue("ERR.NUM", error);
        ctl::String available;
        message->GetValue("APP.AVER", available);
        // Only a newer version on offer makes this engine too old; a refusal
        // without one refused the user (a wrong password, an unknown user).
        if (!IsNewerVersion(available.c_str(), EngineVersion)) {
            Finish(ZarnoControlCenter::Failed);
            return;
        }
        // Handed over before Finish, so the owner knows the version when OnResult is called.
        if (GatekeeperOwner* owner = owner_ ? owner_->Owner() : nullptr)
            owner->SetAvailableVersion(available);
        Finish(ZarnoControlCenter::VersionTooOld);
    } catch (const ctl::XMLException& error) {
        ctl::ReportCenter::Dispatch(error);
        Finish(ZarnoControlCenter::Failed);
    }
}
