/*
 * Plays the server side of one registration. OnReceive feeds raw bytes to the protocol layer, and
 * OnMessage opens and records a message and picks the handler by its MID: InitialConnectRQ leads
 * to the key exchange, RegisterRQ to the credential check. The two steps share challenge_, and the
 * codecs installed by the first open what follows, so a client must complete the first step on the
 * same connection before it can register. Scenario switches can turn an answer into a rejection,
 * silence or a close.
 */
#include "GatekeeperSession.h"

#include <openssl/rand.h>

#include <string_view>

#include "ctl/GlobalUniqueId.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "testbed/gatekeeper/GatekeeperDouble.h"
#include "testbed/gatekeeper/SignatureCheck.h"

namespace testbed {

namespace {

using Stage = GatekeeperScenario::Stage;

constexpr std::uint32_t ChallengeLength = 16;
// Every JX message starts with these bytes while it is plain.
constexpr std::string_view PlainStart = "<?xml version=\"1.0\" ?><VMXML><L>";

Bytes BytesOf(const ctl::MemoryBuffer& buffer)
{
    return buffer.data ? Bytes(buffer.data, buffer.data + buffer.size) : Bytes();
}

std::string TextOf(const ctl::MemoryBuffer& buffer)
{
    return buffer.data ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : std::string();
}

std::unique_ptr<protocol::Message> Reply(const char* name)
{
    return std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), name);
}

}  // namespace

// scenario_ refers to the server's own scenario rather than a copy, so the server must outlive its
// sessions.
GatekeeperSession::GatekeeperSession(GatekeeperDouble& server, SessionHost& host)
    : DoubleSession(host), server_(server), scenario_(server.Scenario())
{
}

GatekeeperSession::~GatekeeperSession()
{
    Close();
}

void GatekeeperSession::OnReceive(std::int32_t)
{
    unsigned char area[4096];
    const std::int32_t count = Receive(area, sizeof area, &io_);
    if (count <= 0 || Closed())
        return;
    // Only the first bytes received after the key exchange are tested. If they are plain, both
    // codecs are dropped before the bytes are fed on, so the message is read plain and its answer
    // goes out plain too.
    if (awaitingFirstCiphered_) {
        awaitingFirstCiphered_ = false;
        const std::string_view start(reinterpret_cast<const char*>(area), static_cast<std::size_t>(count));
        if (start.substr(0, PlainStart.size()) == PlainStart)
            SetCodecs(nullptr, nullptr);
    }
    try {
        protocol::FeedBytes(this, area, static_cast<std::uint32_t>(count));
    } catch (const protocol::ProtocolException&) {
        // The stream can no longer be divided into messages after a protocol error, so the
        // connection is given up.
        Shutdown(2);
    }
}

void GatekeeperSession::OnMessage(std::unique_ptr<protocol::Message> message)
{
    GatekeeperDouble::Received received;
    // Taken before OpenBody, which deciphers the message in place; the text further down is taken
    // from the same buffer afterwards.
    received.raw = TextOf(*message);
    received.ciphered = receiveCodec != nullptr;
    // A message that cannot be opened or has no MID is still recorded, with an empty name. It then
    // matches neither handler and gets no answer.
    try {
        message->OpenBody(receiveCodec.get());
        ctl::String name;
        message->GetValue("MID", name);
        received.name = name;
    } catch (const ctl::Exception&) {
    }
    received.text = TextOf(*message);
    server_.Record(received);
    // Stops comes after the name test because it can shut the connection down, which must happen
    // only for the message its stage stands for.
    if (received.name == "InitialConnectRQ" && !Stops(static_cast<int>(Stage::InitialConnect)))
        OnInitialConnect(*message);
    else if (received.name == "RegisterRQ" && !Stops(static_cast<int>(Stage::Register)))
        OnRegister(*message);
}

bool GatekeeperSession::Stops(int stage)
{
    // Closing wins when both switches name the same stage. Callers pass InitialConnect or
    // Register, so a switch left at Never does not match.
    if (static_cast<int>(scenario_.closeAt) == stage) {
        Shutdown(2);
        return true;
    }
    return static_cast<int>(scenario_.silentAt) == stage;
}

void GatekeeperSession::OnInitialConnect(protocol::Message& request)
{
    if (scenario_.rejectInitial) {
        SendReply(Reply("InitialConnectRJ"));
        return;
    }
    ctl::MemoryBuffer clientKey, wrapped;
    std::uint32_t providers = 0;
    try {
        request.GetValue("APP.PK", clientKey);
        request.GetValue("APP.PR", providers);
    } catch (const ctl::Exception&) {
        SendReply(Reply("InitialConnectRJ"));
        return;
    }
    auto cipher = std::make_unique<ctl::SecurityCodec>();
    // Bit 2 of the client's provider mask selects provider 2, and anything else falls back to 1: a
    // mask of 3 gives 2, while 1 or 0 gives 1.
    const std::uint16_t provider = (providers & 2) ? 2 : 1;
    challenge_.size = 0;
    challenge_.Reserve(ChallengeLength);
    challenge_.size = ChallengeLength;
    RAND_bytes(challenge_.data, ChallengeLength);
    // OnRegister later checks the client's signature against the plain challenge_, so a second
    // buffer is enciphered for sending.
    ctl::MemoryBuffer sealedChallenge(challenge_);
    // MakeCiphers has to run first because it installs the sendCodec that Encrypt uses; when it
    // fails, the short circuit keeps Encrypt from being reached. The codecs are then cleared so
    // that the rejection goes out plain.
    if (!MakeCiphers(clientKey, provider, wrapped) || !sendCodec->Encrypt(sealedChallenge)) {
        SetCodecs(nullptr, nullptr);
        SendReply(Reply("InitialConnectRJ"));
        return;
    }
    auto reply = Reply("InitialConnectRS");
    if (scenario_.omitKey != "APP.SK")
        reply->SetValue("APP.SK", wrapped);
    if (scenario_.omitKey != "APP.SD")
        reply->SetValue("APP.SD", sealedChallenge);
    if (!scenario_.preface.empty())
        SendBytes(scenario_.preface.data(), static_cast<std::uint32_t>(scenario_.preface.size()));
    // The answer goes out plain; everything after it is ciphered.
    auto receive = std::move(receiveCodec);
    // Moving both codecs out leaves the members null, so SendReply seals this one answer without a
    // cipher. They are put back right after it.
    auto send = std::move(sendCodec);
    SendReply(std::move(reply));
    SetCodecs(std::move(receive), std::move(send));
    awaitingFirstCiphered_ = true;
}

// A session key wrapped for the client, and the double's two ciphers loaded
// with it (the second one through a copy wrapped for the double's own key).
bool GatekeeperSession::MakeCiphers(const ctl::MemoryBuffer& clientKey, std::uint16_t provider,
                                    ctl::MemoryBuffer& wrapped)
{
    // Two codecs hold the same session key so that receiving and sending each have a cipher state
    // of their own. RC4 is a stream cipher, and one shared state would fall out of step as soon as
    // both directions were used.
    auto first = std::make_unique<ctl::SecurityCodec>();
    auto second = std::make_unique<ctl::SecurityCodec>();
    ctl::MemoryBuffer ownKey, ownCopy;
    // The session key is generated once and exported for the client's key first. Importing the
    // double's own key afterwards changes whom the next export is wrapped for, so the two exports
    // cannot be swapped.
    if (!first->ImportKey(clientKey, provider) || !first->GenerateSessionKey(ctl::CALG_RC4, provider) ||
        !first->ExportSessionKey(wrapped))
        return false;
    if (!ctl::SecurityCodec::ExportExchangeKey(ownKey) || !first->ImportKey(ownKey, provider) ||
        !first->ExportSessionKey(ownCopy) || !second->ImportSessionKey(ownCopy))
        return false;
    // Reached only when every step has succeeded; a failure returns earlier and leaves the
    // session's codecs as they were.
    SetCodecs(std::move(first), std::move(second));
    return true;
}

void GatekeeperSession::OnRegister(protocol::Message& request)
{
    GatekeeperDouble::Check check;
    // Starts as the scenario's main user, with empty first and last names so that the profile's
    // own are used. An unknown name leaves this user in place, and the comparison below then
    // fails.
    GatekeeperUser who{scenario_.user, scenario_.password, scenario_.userId, {}, {}};
    try {
        ctl::String user;
        std::int32_t site = 0;
        ctl::MemoryBuffer passwordSignature, challengeSignature, signatureKey;
        // A missing key throws out of this block before complete is set. Every flag then stays
        // false, and the request is recorded and refused like one with wrong credentials.
        request.GetValue("UID", user);
        request.GetValue("SID", site);
        request.GetValue("PWD", passwordSignature);
        request.GetValue("APP.SD", challengeSignature);
        request.GetValue("APP.SGK", signatureKey);
        check.complete = true;
        for (const GatekeeperUser& other : scenario_.moreUsers)
            if (user == other.name)
                who = other;
        check.user = user == who.name;
        check.site = site == scenario_.siteId;
        // Both signatures are checked with the key the client sent in this request. The password
        // one covers the digest of the expected user's password, the challenge one the MD5 of the
        // 16 plain bytes made in OnInitialConnect.
        check.password = VerifySignature(BytesOf(signatureKey), ctl::CALG_SSL3_SHAMD5,
                                         PasswordDigest(who.password), BytesOf(passwordSignature));
        check.challenge = VerifySignature(BytesOf(signatureKey), ctl::CALG_MD5, Md5(BytesOf(challenge_)),
                                          BytesOf(challengeSignature));
    } catch (const ctl::Exception&) {
    }
    server_.Record(check);

    // The refusal is asked for last, so a request already refused for its credentials or by the
    // scenario does not reach TakeRefusal.
    const bool accepted = check.complete && check.user && check.site && check.password && check.challenge;
    // Refused on command as a gatekeeper refuses a client it will not take.
    if (!accepted || scenario_.reject || TakeRefusal()) {
        auto reply = Reply("RegisterRJ");
        // 1: the credentials were refused; 2: the client is too old.
        reply->SetValue("ERR.NUM", static_cast<std::int32_t>(accepted ? 2 : 1));
        // Refused credentials offer no version: only a client that is too old
        // is told which version to get.
        if (accepted && scenario_.omitKey != "APP.AVER")
            reply->SetValue("APP.AVER", scenario_.rejectVersion.c_str());
        SendReply(std::move(reply));
        if (scenario_.closeAfterAnswer)
            Shutdown(2);
        return;
    }

    auto reply = Reply("RegisterRS");
    // Leaves out the one key the scenario names, so that a test can see how a client copes with an
    // incomplete answer.
    auto put = [&](const std::string& key, const std::string& value) {
        if (key != scenario_.omitKey)
            reply->SetValue(key, value.c_str());
    };
    put("CID", who.id);
    put("S.TID", scenario_.ticket);
    put("S.IP", scenario_.queueHost);
    put("S.TUNNEL", std::to_string(scenario_.queueTunnel));
    put("S.PORT", std::to_string(scenario_.queuePort));
    put("S.PORT.TUNNEL", std::to_string(scenario_.queueTunnelPort));
    put("USER.TYPE", std::to_string(scenario_.userType));
    // A further user's names replace the profile's only where they are set. With the default
    // profile, first name "Bob" and no last name give USER.FNAME Bob and USER.LNAME Liddell.
    for (const auto& [key, value] : scenario_.profile) {
        if (key == "USER.FNAME" && !who.firstName.empty())
            put(key, who.firstName);
        else if (key == "USER.LNAME" && !who.lastName.empty())
            put(key, who.lastName);
        else
            put(key, value);
    }
    put("USER.PWC", scenario_.passwordChange ? "1" : "0");
    put("APP.UPAV", scenario_.upgradeVersion.empty() ? "0" : "1");
    if (!scenario_.upgradeVersion.empty())
        put("APP.AVER", scenario_.upgradeVersion);
    put("ZONE.W1", scenario_.directory1);
    put("ZONE.W2", scenario_.directory2);
    SendReply(std::move(reply));
    if (scenario_.closeAfterAnswer)
        Shutdown(2);
}

void GatekeeperSession::SendReply(std::unique_ptr<protocol::Message> reply)
{
    // sendCodec is null before the key exchange, and the message is then sealed plain. One that
    // cannot be sealed is not sent at all; the connection is shut down instead.
    try {
        reply->Seal(sendCodec.get());
    } catch (const ctl::Exception&) {
        Shutdown(2);
        return;
    }
    SendBytes(reply->data, reply->size);
}

}  // namespace testbed
