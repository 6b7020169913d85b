/*
 * Describes the session messages, from key exchange through agent login and client registration to
 * logoff and disconnect, as tables of fields. Each Fields() returns a view of a function-local
 * static array, which is built on the first call and shared by later ones, so the span stays valid
 * after the return. An entry ties a member to its label, and the Reason entries also take one of
 * the value tables defined first. The two InitSession messages add a Dump of their own, which
 * reports that key material arrived without printing it.
 */
#include "corvex/servers/zqk/SessionMessages.h"

namespace qsp {

namespace {

// These numbers belong to the agent login alone. The client registration table uses many of the
// same names under other numbers: eSiteIsNotReady is 4 here and 5 there, eAuthenticationFailed 10
// here and 12 there. One table therefore cannot stand in for the other.
constexpr ZQKValueName kAgentLoginReasons[] = {
    {0, "eReasonNone"},           {1, "eAgentDoesNotExists"},     {2, "eAgentHasNoGroup"},
    {3, "eAgentAlreadyRegistered"}, {4, "eSiteIsNotReady"},       {5, "eInvalidContactCenter"},
    {6, "eT120PortInvisible"},    {7, "eCommunicationTestFailed"}, {8, "eInvalidAgentVersion"},
    {9, "eCanNotVerifyTicket"},   {10, "eAuthenticationFailed"},
};
// The text given beside the table brings its own CR LF, unlike the names in the table.
constexpr ZQKValueNames kAgentLoginReasonNames{kAgentLoginReasons, "Undefined reason\r\n"};

constexpr ZQKValueName kAgentLogoffReasons[] = {
    {0, "eReasonNone"}, {1, "eAgentRequest"}, {2, "eServerShutdown"},
};
constexpr ZQKValueNames kAgentLogoffReasonNames{kAgentLogoffReasons, ""};

// Shares names with the logoff table but not numbers: eServerShutdown is 4 here and 2 there, and a
// 2 here means eClientRequest.
constexpr ZQKValueName kDisconnectReasons[] = {
    {0, "eReasonNone"},           {1, "ePrimaryAgentRequest"}, {2, "eClientRequest"},
    {3, "eNoAgentsInConference"}, {4, "eServerShutdown"},      {5, "eSystemNotReady"},
};
constexpr ZQKValueNames kDisconnectReasonNames{kDisconnectReasons, ""};

// Runs without gaps from 0 to 12. A reason added here must take its number from the protocol, not
// from the agent login table, whose numbering differs from 1 onwards.
constexpr ZQKValueName kClientRegistrationReasons[] = {
    {0, "eReasonNone"},           {1, "eNoRegisteredAgent"},     {2, "eInvalidConference"},
    {3, "eClientDoesNotExists"},  {4, "eClientAlreadyRegistered"}, {5, "eSiteIsNotReady"},
    {6, "eInvalidContactCenter"}, {7, "eNoAvailableGroup"},      {8, "eT120PortInvisible"},
    {9, "eCommunicationTestFailed"}, {10, "eInvalidClientVersion"}, {11, "eLogCanNotVerifyTicket"},
    {12, "eAuthenticationFailed"},
};
constexpr ZQKValueNames kClientRegistrationReasonNames{kClientRegistrationReasons, "Undefined reason\r\n"};

}  // namespace

// PublicKey goes in through Hidden, which takes no label, while ProvidersSupported is a labelled
// value. ZQKChannel fills both members before it sends this request as the first message of a new
// connection.
std::span<const ZQKField<InitSessionRequest>> InitSessionRequest::Fields() {
    using F = ZQKFields<InitSessionRequest>;
    static const ZQKField<InitSessionRequest> fields[] = {
        F::Value("ProvidersSupported", &InitSessionRequest::ProvidersSupported),
        F::Hidden(&InitSessionRequest::PublicKey),
    };
    return fields;
}

// Replaces the text with a fixed layout in which only the provider number varies. The cast gives
// the variable argument list the int that %d expects.
void InitSessionRequest::Dump(ctl::String& text) const {
    text.Format("InitSessionRequest\r\n   Providers Supported = %d\r\n   PublicKey received.\r\n",
                static_cast<int>(ProvidersSupported));
}

std::span<const ZQKField<InitSessionResponse>> InitSessionResponse::Fields() {
    using F = ZQKFields<InitSessionResponse>;
    static const ZQKField<InitSessionResponse> fields[] = {
        F::Hidden(&InitSessionResponse::SessionKey),
        F::Hidden(&InitSessionResponse::Challenge),
    };
    return fields;
}

// The text is constant, so two responses with different keys dump alike. Challenge is not
// mentioned in it.
void InitSessionResponse::Dump(ctl::String& text) const {
    text = "InitSessionResponse\r\n  SessionKey received.\r\n";
}

// The four entries without a label are the password signature, the signature key, the challenge
// signature and the new password. A member of that kind added later belongs under Hidden as well,
// since Value would give it a label like the user name's.
std::span<const ZQKField<AgentLoginRequest>> AgentLoginRequest::Fields() {
    using F = ZQKFields<AgentLoginRequest>;
    static const ZQKField<AgentLoginRequest> fields[] = {
        F::Value("UserName", &AgentLoginRequest::UserName),
        F::Hidden(&AgentLoginRequest::PasswordSignature),
        F::Value("ContactCenterName", &AgentLoginRequest::ContactCenterName),
        F::Value("TicketID", &AgentLoginRequest::TicketID),
        F::Value("Version", &AgentLoginRequest::Version),
        F::Hidden(&AgentLoginRequest::SignatureKey),
        F::Hidden(&AgentLoginRequest::ChallengeSignature),
        F::Value("ChangePassword", &AgentLoginRequest::ChangePassword),
        F::Value("PasswordVerified", &AgentLoginRequest::PasswordVerified),
        F::Hidden(&AgentLoginRequest::NewPassword),
    };
    return fields;
}

// The Unused and UnusedText entries name no member, yet they hold a place in the row. Dropping one
// because nothing refers to it would move PasswordChanged, Departments and the other entries
// behind it to a different position.
std::span<const ZQKField<AgentLoginConfirmation>> AgentLoginConfirmation::Fields() {
    using F = ZQKFields<AgentLoginConfirmation>;
    using M = AgentLoginConfirmation;
    static const ZQKField<M> fields[] = {
        F::Value("SiteID", &M::SiteID),
        F::Value("AgentID", &M::AgentID),
        F::Value("ContactCenterMember", &M::ContactCenterMember),
        F::Value("CommunicationCenterMember", &M::CommunicationCenterMember),
        F::UnusedText(),
        F::Value("ContactCenterGroupName", &M::ContactCenterGroupName),
        F::Value("ContactCenterGroupDescription", &M::ContactCenterGroupDescription),
        F::Value("AgentCanAcceptConference", &M::AgentCanAcceptConference),
        F::Unused(8),  // a date
        F::Unused(3),
        F::Unused(8),  // a date
        F::Unused(3),
        F::Value("ChangePassword", &M::ChangePassword),
        F::Value("PasswordChanged", &M::PasswordChanged),
        F::Value("Departments", &M::Departments),
    };
    return fields;
}

// With the table attached, a Reason of 9 has the name eCanNotVerifyTicket and a Reason of 4 the
// name eSiteIsNotReady.
std::span<const ZQKField<AgentLoginRejected>> AgentLoginRejected::Fields() {
    using F = ZQKFields<AgentLoginRejected>;
    static const ZQKField<AgentLoginRejected> fields[] = {
        F::Value("Reason", &AgentLoginRejected::Reason, kAgentLoginReasonNames),
    };
    return fields;
}

std::span<const ZQKField<AgentLogoffConfirmation>> AgentLogoffConfirmation::Fields() {
    using F = ZQKFields<AgentLogoffConfirmation>;
    static const ZQKField<AgentLogoffConfirmation> fields[] = {
        F::Value("Reason", &AgentLogoffConfirmation::Reason, kAgentLogoffReasonNames),
    };
    return fields;
}

std::span<const ZQKField<Disconnect>> Disconnect::Fields() {
    using F = ZQKFields<Disconnect>;
    static const ZQKField<Disconnect> fields[] = {
        F::Value("Reason", &Disconnect::Reason, kDisconnectReasonNames),
    };
    return fields;
}

// Carries the agent's ID and no reason, unlike Disconnect, so it needs no value table.
std::span<const ZQKField<DisconnectAgent>> DisconnectAgent::Fields() {
    using F = ZQKFields<DisconnectAgent>;
    static const ZQKField<DisconnectAgent> fields[] = {
        F::Value("AgentID", &DisconnectAgent::AgentID),
    };
    return fields;
}

// The three blobs do not stand together: FirstBlob follows the user name, and five labelled fields
// come before SecondBlob and ThirdBlob. Their names give only their relative order, not their
// positions in the row.
std::span<const ZQKField<ClientRegistrationRequest>> ClientRegistrationRequest::Fields() {
    using F = ZQKFields<ClientRegistrationRequest>;
    using M = ClientRegistrationRequest;
    static const ZQKField<M> fields[] = {
        F::Value("UserName", &M::UserName),
        F::Hidden(&M::FirstBlob),
        F::Value("ContactCenterID", &M::ContactCenterID),
        F::Value("ContactCenterGroupID", &M::ContactCenterGroupID),
        F::Value("TicketID", &M::TicketID),
        F::Value("Description", &M::Description),
        F::Value("Version", &M::Version),
        F::Hidden(&M::SecondBlob),
        F::Hidden(&M::ThirdBlob),
    };
    return fields;
}

std::span<const ZQKField<ClientRegistrationConfirmation>> ClientRegistrationConfirmation::Fields() {
    using F = ZQKFields<ClientRegistrationConfirmation>;
    using M = ClientRegistrationConfirmation;
    static const ZQKField<M> fields[] = {
        F::Value("ClientID", &M::ClientID),
        F::Value("FirstName", &M::FirstName),
        F::Value("LastName", &M::LastName),
        F::Value("MiddleName", &M::MiddleName),
        F::Value("ContactCenterGroupName", &M::ContactCenterGroupName),
        F::Value("Description", &M::Description),
    };
    return fields;
}

std::span<const ZQKField<ClientRegistrationRejected>> ClientRegistrationRejected::Fields() {
    using F = ZQKFields<ClientRegistrationRejected>;
    static const ZQKField<ClientRegistrationRejected> fields[] = {
        F::Value("Reason", &ClientRegistrationRejected::Reason, kClientRegistrationReasonNames),
    };
    return fields;
}

// The list macro receives the instantiation macro as its argument, so the set of types handled
// here is kept in the list and not repeated. It is expanded inside qsp, where the message types
// are declared, and after the Fields() definitions.
ZQK_SESSION_MESSAGES(ZQK_INSTANTIATE_MESSAGE)

}  // namespace qsp
