/*
 * Each message is a plain struct of public fields with a numeric Id, a printable Name and, where
 * it carries data, a Fields() table that the shared template ZQKLayoutMessage walks. A session
 * runs in a fixed order: InitSessionRequest goes out in the clear, InitSessionResponse brings the
 * session key, and an agent then sends AgentLoginRequest, which is answered by a confirmation or a
 * rejection. ZQKChannel drives that order and keeps the open connection alive with IAmAlive.
 * Messages that carry nothing declare no Fields(). The macro list at the end must name every class
 * whose walkers are compiled in the source file.
 */
#pragma once

// The messages that open, prove, keep alive and end a session with the queue
// server, and those of the client and dispatcher sign-ins and of the server's
// disconnects. The layouts are the tables in SessionMessages.cpp.

#include <cstdint>
#include <span>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

// Key exchange: the engine's first message on a new connection, sent plain.
class InitSessionRequest final : public ZQKLayoutMessage<InitSessionRequest> {
public:
    // The number that tells the dispatcher which class to build from a frame. An id it does not
    // know raises UnknownMessageId, after which the connection cannot go on, so the value has to
    // match the server's and be unique among the messages.
    static constexpr std::uint16_t Id = 38;
    static constexpr const char* Name = "InitSessionRequest";
    // Passing the class to its own base template lets the base find this table by its static name,
    // without a virtual call.
    static std::span<const ZQKField<InitSessionRequest>> Fields();
    // Replaces the text the base would print; in this header only the two key-exchange messages do
    // so.
    void Dump(ctl::String& text) const override;

    // The bits combine: 1 offers the base provider, 2 the enhanced one and 3 both.
    std::uint32_t ProvidersSupported = 0;  // bit 0 base provider, bit 1 enhanced provider
    ctl::MemoryBuffer PublicKey;           // the exported key-exchange public key
};

// The server's session key, wrapped for the engine's exchange key, and the
// challenge the engine signs in its sign-in.
class InitSessionResponse final : public ZQKLayoutMessage<InitSessionResponse> {
public:
    static constexpr std::uint16_t Id = 39;
    static constexpr const char* Name = "InitSessionResponse";
    static std::span<const ZQKField<InitSessionResponse>> Fields();
    void Dump(ctl::String& text) const override;

    // The agent role installs this key for both directions before it signs in, so the sign-in
    // itself already travels enciphered.
    ctl::MemoryBuffer SessionKey;
    ctl::MemoryBuffer Challenge;
};

// The agent's sign-in. The time-out that started at the connect, 30000 ms by default, covers the
// key exchange and the answer to this request together.
class AgentLoginRequest final : public ZQKLayoutMessage<AgentLoginRequest> {
public:
    static constexpr std::uint16_t Id = 5;
    static constexpr const char* Name = "AgentLoginRequest";
    static std::span<const ZQKField<AgentLoginRequest>> Fields();

    ctl::String UserName;
    ctl::MemoryBuffer PasswordSignature;
    ctl::String ContactCenterName;
    // The braces value-initialise the id, since a plain struct would otherwise start with
    // indeterminate bytes.
    ctl::GlobalUniqueId TicketID{};
    ctl::String Version;
    ctl::MemoryBuffer SignatureKey;
    // Signs the Challenge of InitSessionResponse, so the request cannot be completed before that
    // response has arrived.
    ctl::MemoryBuffer ChallengeSignature;
    // The defaults from here on describe an ordinary sign-in, one without a password change.
    bool ChangePassword = false;
    bool PasswordVerified = false;
    ctl::MemoryBuffer NewPassword;
};

// Ends the pending sign-in with result 0; from then on the session counts as open, and a closed
// connection is reported through OnConnectionLost.
class AgentLoginConfirmation final : public ZQKLayoutMessage<AgentLoginConfirmation> {
public:
    static constexpr std::uint16_t Id = 3;
    static constexpr const char* Name = "AgentLoginConfirmation";
    static std::span<const ZQKField<AgentLoginConfirmation>> Fields();

    std::uint32_t SiteID = 0;
    ctl::GlobalUniqueId AgentID{};
    // The two memberships reach the channel's owner through SetMembership.
    bool ContactCenterMember = false;
    bool CommunicationCenterMember = false;
    ctl::String ContactCenterGroupName;
    ctl::String ContactCenterGroupDescription;
    bool AgentCanAcceptConference = false;
    bool ChangePassword = false;
    bool PasswordChanged = false;
    ctl::String Departments;  // a request-document text listing the departments
};

// The other answer to AgentLoginRequest. The owner gets a rejection's result type instead of 0,
// still in exactly one NotifyResult.
class AgentLoginRejected final : public ZQKLayoutMessage<AgentLoginRejected> {
public:
    static constexpr std::uint16_t Id = 4;
    static constexpr const char* Name = "AgentLoginRejected";
    static std::span<const ZQKField<AgentLoginRejected>> Fields();

    std::uint16_t Reason = 0;
};

// Has neither fields nor a table, so its frame is the bare header.
class AgentLogoffRequest final : public ZQKLayoutMessage<AgentLogoffRequest> {
public:
    static constexpr std::uint16_t Id = 7;
    static constexpr const char* Name = "AgentLogoffRequest";
};

class AgentLogoffConfirmation final : public ZQKLayoutMessage<AgentLogoffConfirmation> {
public:
    static constexpr std::uint16_t Id = 6;
    static constexpr const char* Name = "AgentLogoffConfirmation";
    static std::span<const ZQKField<AgentLogoffConfirmation>> Fields();

    std::uint16_t Reason = 0;
};

// Handled by ZQKChannel itself and answered at once, so a role that overrides OnAreYouAlive takes
// over that duty.
class AreYouAlive final : public ZQKLayoutMessage<AreYouAlive> {
public:
    static constexpr std::uint16_t Id = 8;
    static constexpr const char* Name = "AreYouAlive";
};

// Sent when the connection has been without traffic for the idle time, 10000 ms by default.
class IAmAlive final : public ZQKLayoutMessage<IAmAlive> {
public:
    static constexpr std::uint16_t Id = 37;
    static constexpr const char* Name = "IAmAlive";
};

class Disconnect final : public ZQKLayoutMessage<Disconnect> {
public:
    static constexpr std::uint16_t Id = 24;
    static constexpr const char* Name = "Disconnect";
    static std::span<const ZQKField<Disconnect>> Fields();

    std::uint16_t Reason = 0;
};

class DisconnectAgent final : public ZQKLayoutMessage<DisconnectAgent> {
public:
    static constexpr std::uint16_t Id = 25;
    static constexpr const char* Name = "DisconnectAgent";
    static std::span<const ZQKField<DisconnectAgent>> Fields();

    ctl::GlobalUniqueId AgentID{};
};

// The client's counterpart of AgentLoginRequest, answered by ClientRegistrationConfirmation or
// ClientRegistrationRejected.
class ClientRegistrationRequest final : public ZQKLayoutMessage<ClientRegistrationRequest> {
public:
    static constexpr std::uint16_t Id = 17;
    static constexpr const char* Name = "ClientRegistrationRequest";
    static std::span<const ZQKField<ClientRegistrationRequest>> Fields();

    ctl::String UserName;
    ctl::MemoryBuffer FirstBlob;  // carried, not interpreted
    std::uint32_t ContactCenterID = 0;
    std::uint32_t ContactCenterGroupID = 0;
    ctl::GlobalUniqueId TicketID{};
    ctl::String Description;
    ctl::String Version;
    ctl::MemoryBuffer SecondBlob;  // carried, not interpreted
    ctl::MemoryBuffer ThirdBlob;   // carried, not interpreted
};

// The handler in ZQKChannel is empty, so this has an effect only in a role that overrides it.
class ClientRegistrationConfirmation final : public ZQKLayoutMessage<ClientRegistrationConfirmation> {
public:
    static constexpr std::uint16_t Id = 15;
    static constexpr const char* Name = "ClientRegistrationConfirmation";
    static std::span<const ZQKField<ClientRegistrationConfirmation>> Fields();

    ctl::GlobalUniqueId ClientID{};
    ctl::String FirstName;
    ctl::String LastName;
    ctl::String MiddleName;
    ctl::String ContactCenterGroupName;
    ctl::String Description;
};

class ClientRegistrationRejected final : public ZQKLayoutMessage<ClientRegistrationRejected> {
public:
    static constexpr std::uint16_t Id = 16;
    static constexpr const char* Name = "ClientRegistrationRejected";
    static std::span<const ZQKField<ClientRegistrationRejected>> Fields();

    std::uint16_t Reason = 0;
};

class DispatcherLoginConfirmation final : public ZQKLayoutMessage<DispatcherLoginConfirmation> {
public:
    static constexpr std::uint16_t Id = 26;
    static constexpr const char* Name = "DispatcherLoginConfirmation";
};

// Unlike the agent and client rejections it carries no Reason.
class DispatcherLoginRejected final : public ZQKLayoutMessage<DispatcherLoginRejected> {
public:
    static constexpr std::uint16_t Id = 27;
    static constexpr const char* Name = "DispatcherLoginRejected";
};

class DispatcherLoginRequest final : public ZQKLayoutMessage<DispatcherLoginRequest> {
public:
    static constexpr std::uint16_t Id = 28;
    static constexpr const char* Name = "DispatcherLoginRequest";
};

class DispatcherLogoffConfirmation final : public ZQKLayoutMessage<DispatcherLogoffConfirmation> {
public:
    static constexpr std::uint16_t Id = 29;
    static constexpr const char* Name = "DispatcherLogoffConfirmation";
};

// Carries nothing of its own; a bare header like its siblings, so that an
// encoded one is still a well-formed frame.
class DispatcherLogoffRequest final : public ZQKLayoutMessage<DispatcherLogoffRequest> {
public:
    static constexpr std::uint16_t Id = 30;
    static constexpr const char* Name = "DispatcherLogoffRequest";
};

class DispatcherResponse final : public ZQKLayoutMessage<DispatcherResponse> {
public:
    static constexpr std::uint16_t Id = 31;
    static constexpr const char* Name = "DispatcherResponse";
};

// The classes above, whose table walkers SessionMessages.cpp compiles.
#define ZQK_SESSION_MESSAGES(X) \
    X(InitSessionRequest) \
    X(InitSessionResponse) \
    X(AgentLoginRequest) \
    X(AgentLoginConfirmation) \
    X(AgentLoginRejected) \
    X(AgentLogoffRequest) \
    X(AgentLogoffConfirmation) \
    X(AreYouAlive) \
    X(IAmAlive) \
    X(Disconnect) \
    X(DisconnectAgent) \
    X(ClientRegistrationRequest) \
    X(ClientRegistrationConfirmation) \
    X(ClientRegistrationRejected) \
    X(DispatcherLoginConfirmation) \
    X(DispatcherLoginRejected) \
    X(DispatcherLoginRequest) \
    X(DispatcherLogoffConfirmation) \
    X(DispatcherLogoffRequest) \
    X(DispatcherResponse)
// Applies the declaration macro to each class in the list. It stands after the last class because
// every name must be declared by then, and a new message class has to be added to the list as
// well.
ZQK_SESSION_MESSAGES(ZQK_EXTERN_MESSAGE)

}  // namespace qsp
