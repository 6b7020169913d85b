/*
 * Plays the server's end of a client's control connection. OnReceive feeds raw bytes to the
 * protocol layer, whose parsed messages reach OnMessage, which records each one and picks a
 * handler by its name. The handlers build on each other: the initial connect stores the client's
 * key and installs the codecs, the session request wraps the stream keys with that key and
 * registers the grant with server_, and sharing requests act under the session id set there. The
 * scenario decides where to refuse, fall silent, close or spoil an answer.
 */
#include "MediaServerSession.h"

#include <string_view>

#include "ctl/GlobalUniqueId.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "testbed/media/MediaServerDouble.h"

namespace testbed {

namespace {

using Stage = MediaServerScenario::Stage;

// A PUBLICKEYBLOB's modulus starts after its BLOBHEADER and RSAPUBKEY.
constexpr std::uint32_t ModulusOffset = 20;

std::string TextOf(const ctl::MemoryBuffer& buffer)
{
    return buffer.data ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : std::string();
}

std::unique_ptr<protocol::Message> Reply(const char* name)
{
    return std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), name);
}

// OnSession pairs these with scenario_.ports by index, so the order here must match that array:
// ports[0] goes out as VOICE.IN and ports[8] as DATA.
const char* const kPortKeys[] = {"VOICE.IN", "VOICE.OUT", "VOICET.IN", "VOICET.OUT", "VIDEO.IN",
                                 "VIDEO.OUT", "VIDEOT.IN", "VIDEOT.OUT", "DATA",      "DATAT"};
const char* const kStreamKeys[] = {"VOICE.IN.SK", "VOICE.OUT.SK", "VIDEO.IN.SK", "VIDEO.OUT.SK", "DATA.SK"};

}  // namespace

MediaServerSession::MediaServerSession(MediaServerDouble& server, SessionHost& host, MediaServerScenario scenario)
    : DoubleSession(host), server_(server), scenario_(std::move(scenario))
{
}

MediaServerSession::~MediaServerSession()
{
    Close();
    server_.Left(this);
}

void MediaServerSession::OnClose(std::int32_t error)
{
    // The others are told before Left, while this session still belongs to the conference. The
    // destructor calls Left again, so it must bear a second call.
    if (server_.SharingStopped(sessionId_))
        TellSharingStopped();
    server_.Left(this);
    DoubleSession::OnClose(error);
}

void MediaServerSession::TellSharingStopped()
{
    server_.ForOthers(this, [](MediaServerSession& other) {
        auto notice = Reply("GlimraStopRS");
        notice->SetValue("SUCCESS", "1");
        other.SendReply(std::move(notice));
    });
}

void MediaServerSession::OnReceive(std::int32_t)
{
    unsigned char area[4096];
    const std::int32_t count = Receive(area, sizeof area, &io_);
    if (count <= 0 || Closed())
        return;
    try {
        protocol::FeedBytes(this, area, static_cast<std::uint32_t>(count));
    } catch (const protocol::ProtocolException&) {
        Shutdown(2);
    }
}

void MediaServerSession::OnMessage(std::unique_ptr<protocol::Message> message)
{
    MediaServerDouble::Received received;
    received.ciphered = receiveCodec != nullptr;
    try {
        message->OpenBody(receiveCodec.get());
        ctl::String name;
        message->GetValue("MID", name);
        // Set last, so a body that does not open or has no MID leaves the name empty. Such a
        // message is still recorded, but no handler matches it.
        received.name = name;
    } catch (const ctl::Exception&) {
    }
    received.text = TextOf(*message);
    server_.Record(received);
    if (received.name == "InitialConnectRQ") {
        if (!Stops(static_cast<int>(Stage::InitialConnect)))
            OnInitialConnect(*message);
    } else if (received.name == "SessionRQ") {
        if (scenario_.onSessionRequest)
            scenario_.onSessionRequest();
        if (!Stops(static_cast<int>(Stage::Session)))
            OnSession(*message);
    } else if (scenario_.silentAt == Stage::Never) {
        // A silence set for any stage mutes sharing too: with silentAt at Session, a later
        // GlimraStartRQ is recorded but neither answered nor passed on.
        OnSharing(received.name, *message);
    }
}

bool MediaServerSession::Stops(int stage)
{
    if (static_cast<int>(scenario_.closeAt) == stage) {
        Shutdown(2);
        return true;
    }
    return static_cast<int>(scenario_.silentAt) == stage;
}

// The client's public key goes into first, which generates the session key and exports it wrapped
// for the client. Then the double's own exchange key takes its place in first, so that the same
// session key can be exported again in a form second can import. The control connection needs both
// codecs because RC4 keeps a running state, and each direction advances its own. On false the
// outputs may be partly filled.
bool MediaServerSession::MakeKey(bool foreign, ctl::MemoryBuffer& wrapped, std::unique_ptr<ctl::SecurityCodec>& first,
                                 std::unique_ptr<ctl::SecurityCodec>& second, ctl::MemoryBuffer* ownWire,
                                 std::uint32_t algorithm)
{
    ctl::MemoryBuffer target(clientKey_);
    // Changes byte 24 of the blob, inside the modulus that starts at 20 (8 bytes of BLOBHEADER, 12
    // of RSAPUBKEY). A blob of 28 bytes or less is left as it is.
    if (foreign && target.size > ModulusOffset + 8)
        target.data[ModulusOffset + 4] ^= 0x5A;  // another modulus: another public key
    first = std::make_unique<ctl::SecurityCodec>();
    second = std::make_unique<ctl::SecurityCodec>();
    ctl::MemoryBuffer ownKey, ownCopy;
    return first->ImportKey(target, provider_) && first->GenerateSessionKey(algorithm, provider_) &&
           first->ExportSessionKey(wrapped) && ctl::SecurityCodec::ExportExchangeKey(ownKey) &&
           first->ImportKey(ownKey, provider_) && first->ExportSessionKey(ownCopy) &&
           second->ImportSessionKey(ownCopy) && (!ownWire || (*ownWire = ownCopy, true));
}

void MediaServerSession::OnInitialConnect(protocol::Message& request)
{
    std::uint32_t providers = 0;
    try {
        request.GetValue("APP.PK", clientKey_);
        request.GetValue("APP.PR", providers);
    } catch (const ctl::Exception&) {
        SendReply(Reply("InitialConnectRJ"));
        return;
    }
    // The bit of value 2 is preferred when offered: APP.PR 3 or 2 gives provider 2, while 1 or 0
    // gives 1.
    provider_ = (providers & 2) ? 2 : 1;
    std::unique_ptr<ctl::SecurityCodec> receive, send;
    ctl::MemoryBuffer wrapped;
    if (scenario_.rejectInitial || TakeRefusal() || !MakeKey(scenario_.foreignKey, wrapped, receive, send)) {
        SendReply(Reply("InitialConnectRJ"));
        return;
    }
    auto reply = Reply("InitialConnectRS");
    if (scenario_.omitKey != "APP.SK")
        reply->SetValue("APP.SK", wrapped);
    // The answer goes out plain; everything after it is ciphered.
    SendReply(std::move(reply));
    // SendReply takes sendLock_ itself, and a std::mutex is not recursive, so the lock is taken
    // only after it returns. It keeps another thread's send from meeting a half-made change of
    // codecs.
    std::lock_guard<std::mutex> guard(sendLock_);
    SetCodecs(std::move(receive), std::move(send));
}

void MediaServerSession::OnSession(protocol::Message& request)
{
    if (scenario_.rejectSession || TakeRefusal()) {
        SendReply(Reply("SessionRJ"));
        return;
    }
    ctl::String conference;
    try {
        request.GetValue("CID", conference);
    } catch (const ctl::Exception&) {
        SendReply(Reply("SessionRJ"));
        return;
    }
    auto reply = Reply("SessionRS");
    auto put = [&](const char* key, const std::string& value) {
        if (key != scenario_.omitKey)
            reply->SetValue(key, value.c_str());
    };
    const std::string sessionId = server_.NextSessionId();
    put("SID", sessionId);
    put("CAP", std::to_string(scenario_.capabilities));
    put("NAME", scenario_.name);
    for (std::size_t i = 0; i < std::size(kPortKeys); ++i)
        put(kPortKeys[i], std::to_string(scenario_.ports[i]));
    put("CRYPT", scenario_.crypt ? "1" : "0");
    std::vector<ctl::MemoryBuffer> keys;
    for (const char* key : kStreamKeys) {
        std::unique_ptr<ctl::SecurityCodec> first, own;
        ctl::MemoryBuffer wrapped, ownWire;
        // Each stream has a key of its own. The codecs made with it end with this pass; only
        // ownWire is kept, for the double's end of the stream. One failure refuses the whole
        // session before anything is granted.
        if (!MakeKey(false, wrapped, first, own, &ownWire,
                     scenario_.blockCipherStreams ? ctl::CALG_3DES : ctl::CALG_RC4)) {
            SendReply(Reply("SessionRJ"));
            return;
        }
        keys.push_back(std::move(ownWire));
        // Only the client's copy is spoiled; the real key is already in keys, so the double's side
        // keeps it.
        if (key == scenario_.badKey) {
            // A provider number and a blob of nothing the codec can unwrap.
            static const unsigned char garbage[] = {1, 0, 1, 2, 0, 0, 1, 0x68, 0, 0};
            wrapped = ctl::MemoryBuffer(garbage, sizeof garbage);
        }
        if (key != scenario_.omitKey)
            reply->SetValue(key, wrapped);
    }
    // Recorded before the grant goes out: a test that sees the engine act on
    // the grant must find the session here, and server events sent from then
    // on must reach it.
    if (!scenario_.garbledSession) {
        conference_ = conference;
        sessionId_ = sessionId;
        server_.Granted(sessionId, conference_, scenario_.crypt, std::move(keys));
        server_.Joined(this, conference_);
    }
    SendReply(std::move(reply), scenario_.garbledSession);
}

void MediaServerSession::OnSharing(const std::string& name, protocol::Message& request)
{
    // A negative error means success: -1 yields SUCCESS 1 and no ERR.NUM, while 0 is already a
    // failure and yields SUCCESS 0 with ERR.NUM 0.
    auto result = [&](const char* answer, int error) {
        auto reply = Reply(answer);
        reply->SetValue("SUCCESS", error < 0 ? "1" : "0");
        if (error >= 0)
            reply->SetValue("ERR.NUM", static_cast<std::int32_t>(error));
        SendReply(std::move(reply));
    };
    if (name == "GlimraStartRQ") {
        if (scenario_.startError < 0)
            server_.SharingStarted(sessionId_);
        result("GlimraStartRS", scenario_.startError);
    } else if (name == "GlimraStopRQ") {
        // With a stop error set, SharingStopped is not called and the sharing goes on. The
        // requester's answer goes out before the others' notices.
        const bool sharerStopped = scenario_.stopError < 0 && server_.SharingStopped(sessionId_);
        result("GlimraStopRS", scenario_.stopError);
        // The sharing ended for everyone in the conference.
        if (sharerStopped)
            TellSharingStopped();
    } else if (name == "GlimraInviteDisplaysRQ") {
        server_.ForOthers(this, [](MediaServerSession& other) { other.SendReply(Reply("GlimraInviteRQ")); });
    } else if (name == "GlimraJoinRQ") {
        // A session that joins again (answering a second invitation) is
        // connected already: the sharer is told of new viewers only.
        if (!server_.SharingJoined(sessionId_))
            return;
        server_.ForOthers(this, [](MediaServerSession& other) {
            auto event = Reply("DisplayConnectedRS");
            event->SetValue("CON", "1");
            other.SendReply(std::move(event));
        });
    } else if (name == "GlimraChangeParamsRQ") {
        ctl::String control, bandwidth, user;
        try {
            request.GetValue("CTRL", control);
            request.GetValue("BNDW", bandwidth);
            request.GetValue("SCN", user);
        } catch (const ctl::Exception&) {
            return;
        }
        // Builds a new message per recipient, because SendReply takes it over and seals it with
        // that session's codec.
        const auto notice = [&] {
            auto reply = Reply("GlimraChangeParamsRS");
            reply->SetValue("CTRL", control);
            reply->SetValue("BNDW", bandwidth);
            reply->SetValue("SCN", user);
            return reply;
        };
        SendReply(notice());
        // The others in the conference learn the sharing's parameters too,
        // with the name of the user who set them: a viewer names the screen
        // it shows by it.
        server_.ForOthers(this, [&](MediaServerSession& other) { other.SendReply(notice()); });
    }
}

void MediaServerSession::SendReply(std::unique_ptr<protocol::Message> reply, bool garble)
{
    // Held over sealing and sending together: the stream cipher's state advances with each
    // message, so messages must leave in the order they were sealed or the client deciphers noise.
    std::lock_guard<std::mutex> guard(sendLock_);
    try {
        reply->Seal(sendCodec.get());
    } catch (const ctl::Exception&) {
        Shutdown(2);
        return;
    }
    // Starts behind the header, which stays intact, so that only the body becomes unreadable.
    if (garble)
        for (std::uint32_t i = protocol::Message::HeaderLength; i < reply->size; ++i)
            reply->data[i] ^= 0xFF;
    SendBytes(reply->data, reply->size);
}

}  // namespace testbed
