/*
 * Gives each call message a class whose members hold its values, while its base, ZQKLayoutMessage,
 * works from the field table that Fields() returns. A call passes through several of them:
 * NewCallNotification offers it, AcceptCall answers it, and the hold, switch, return, transfer and
 * hang-up requests act on it afterwards. Several requests have a rejection class with a numeric
 * Reason. A received frame can end early, so the defaults given here matter on receipt as well as
 * on sending.
 */
#pragma once

// The messages that offer, place, hold, switch, transfer and end calls, and
// the missed-call message a caller leaves. The layouts are the tables in
// CallMessages.cpp.

#include <cstdint>
#include <memory>
#include <span>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/MediaData.h"
#include "corvex/servers/zqk/ZQKConferenceValues.h"
#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

// A call offered to the agent, with the media record of its kind.
class NewCallNotification final : public ZQKLayoutMessage<NewCallNotification> {
public:
    // Marks the message type, so it must differ from the Id of every other message. A rejection's
    // number cannot be worked out from its request's: AcceptCall is 1 and its rejection 2, but
    // CallAgentRequest is 10 and its rejection 9.
    static constexpr std::uint16_t Id = 52;
    static constexpr const char* Name = "NewCallNotification";
    // A span owns nothing, so the table behind it must outlive every use of the result. The table,
    // not the order of the members below, sets the layout.
    static std::span<const ZQKField<NewCallNotification>> Fields();

    ctl::GlobalUniqueId ConferenceID{};
    ctl::GlobalUniqueId CallerID{};
    std::uint16_t ApplicationType = ZQKConference::eATNone;
    std::uint16_t ConferenceRole = ZQKConference::eRoleNone;
    std::uint16_t ConferenceType = ZQKConference::eCTNone;
    bool IsTransfered = false;
    bool IsSecondLineCall = false;
    std::uint32_t RequestID = 0;
    // Travels behind the fixed fields as its kind (MediaType) and its fields;
    // none when the kind named no record.
    std::unique_ptr<MediaData> Media;
};

// The agent's answer to an offered call.
class AcceptCall final : public ZQKLayoutMessage<AcceptCall> {
public:
    static constexpr std::uint16_t Id = 1;
    static constexpr const char* Name = "AcceptCall";
    static std::span<const ZQKField<AcceptCall>> Fields();

    // Together with RequestID this repeats two identifiers of NewCallNotification, so that the
    // answer can be tied to one offer.
    ctl::GlobalUniqueId ConferenceID{};
    // Starts false, so an answer whose flag is never set refuses the call.
    bool Accept = false;  // the AcceptCall flag: true takes the call, false refuses it
    std::uint32_t RequestID = 0;
};

// Brings back neither ConferenceID nor RequestID, so the receiver must know for itself which
// AcceptCall was refused.
class AcceptCallRejected final : public ZQKLayoutMessage<AcceptCallRejected> {
public:
    static constexpr std::uint16_t Id = 2;
    static constexpr const char* Name = "AcceptCallRejected";
    static std::span<const ZQKField<AcceptCallRejected>> Fields();

    std::uint16_t Reason = 0;
};

// Has a member for a user and one for a group but no selector like TransferCallRequest::Target, so
// the two values themselves must show who is called.
class CallAgentRequest final : public ZQKLayoutMessage<CallAgentRequest> {
public:
    static constexpr std::uint16_t Id = 10;
    static constexpr const char* Name = "CallAgentRequest";
    static std::span<const ZQKField<CallAgentRequest>> Fields();

    std::uint32_t GroupID = 0;
    ctl::GlobalUniqueId AgentID{};
    ctl::String Message;
};

// Repeats the AgentID and GroupID members of CallAgentRequest, so it can say who was not reached,
// unlike the rejections that carry a reason alone.
class CallAgentRejected final : public ZQKLayoutMessage<CallAgentRejected> {
public:
    static constexpr std::uint16_t Id = 9;
    static constexpr const char* Name = "CallAgentRejected";
    // Not 0, so "no reason" has two forms: a newly built message holds 100, while one decoded from
    // an empty frame holds 0. A comparison with eReasonNone alone does not cover the second.
    static constexpr std::uint16_t eReasonNone = 100;
    static std::span<const ZQKField<CallAgentRejected>> Fields();

    // A received frame too short to carry the reason reads as 0, not as the
    // default of a new message.
    void Decode() override;

    std::uint16_t Reason = eReasonNone;
    ctl::GlobalUniqueId AgentID{};
    std::uint32_t GroupID = 0;
    // Cannot itself be called Name, because the static Name above already takes that identifier in
    // this class.
    ctl::String CalledName;  // the called party's name; "Name" in the text form
    ctl::String Message;
};

// Has the same two members as InviteInConferenceRequest; the Id, 22 here and 43 there, is what
// tells the two requests apart.
class ContactAgentRequest final : public ZQKLayoutMessage<ContactAgentRequest> {
public:
    static constexpr std::uint16_t Id = 22;
    static constexpr const char* Name = "ContactAgentRequest";
    static std::span<const ZQKField<ContactAgentRequest>> Fields();

    ctl::GlobalUniqueId AgentID{};
    std::uint32_t ContactCenterGroupID = 0;
};

class ContactAgentRejected final : public ZQKLayoutMessage<ContactAgentRejected> {
public:
    static constexpr std::uint16_t Id = 21;
    static constexpr const char* Name = "ContactAgentRejected";
    static std::span<const ZQKField<ContactAgentRejected>> Fields();

    std::uint16_t Reason = 0;
};

class MissedCallMessage final : public ZQKLayoutMessage<MissedCallMessage> {
public:
    static constexpr std::uint16_t Id = 51;
    static constexpr const char* Name = "MissedCallMessage";
    static std::span<const ZQKField<MissedCallMessage>> Fields();

    // The values for MessageType. The enum is unscoped, so they can be assigned to that 16-bit
    // member without a cast.
    enum Type : std::uint16_t {
        eMTMissedCallBusyMsg = 4,
        eMTMissedCallNoAnswer = 5,
        eMTMissedCallAfterHours = 6,
        eMTMissedCallOutOfOffice = 7,
    };

    bool LeaveMessage = false;
    ctl::GlobalUniqueId AgentID{};
    std::uint32_t GroupID = 0;
    ctl::String AgentName;
    // A plain number rather than a Type, so a received value outside 4 to 7 is kept as it came.
    // The default 0 names none of the types; a sender has to choose one.
    std::uint16_t MessageType = 0;
    ctl::String Subject;
    ctl::String Message;
};

// Declares no Fields() because it carries nothing. The Id is the whole request, so the receiver
// must know from its own state which call is meant.
class HangUpRequest final : public ZQKLayoutMessage<HangUpRequest> {
public:
    static constexpr std::uint16_t Id = 34;
    static constexpr const char* Name = "HangUpRequest";
};

class HoldOnRequest final : public ZQKLayoutMessage<HoldOnRequest> {
public:
    static constexpr std::uint16_t Id = 36;
    static constexpr const char* Name = "HoldOnRequest";
};

class HoldOnRejected final : public ZQKLayoutMessage<HoldOnRejected> {
public:
    static constexpr std::uint16_t Id = 35;
    static constexpr const char* Name = "HoldOnRejected";
    static std::span<const ZQKField<HoldOnRejected>> Fields();

    std::uint16_t Reason = 0;
};

class ReturnToClientRequest final : public ZQKLayoutMessage<ReturnToClientRequest> {
public:
    static constexpr std::uint16_t Id = 60;
    static constexpr const char* Name = "ReturnToClientRequest";
};

// Names the conference although ReturnToClientRequest does not, so the refusal can be matched
// without remembering the request.
class ReturnToClientRejected final : public ZQKLayoutMessage<ReturnToClientRejected> {
public:
    static constexpr std::uint16_t Id = 59;
    static constexpr const char* Name = "ReturnToClientRejected";
    static std::span<const ZQKField<ReturnToClientRejected>> Fields();

    std::uint16_t Reason = 0;
    ctl::GlobalUniqueId ConferenceID{};
};

class SwitchCallRequest final : public ZQKLayoutMessage<SwitchCallRequest> {
public:
    static constexpr std::uint16_t Id = 64;
    static constexpr const char* Name = "SwitchCallRequest";
};

class SwitchCallRejected final : public ZQKLayoutMessage<SwitchCallRejected> {
public:
    static constexpr std::uint16_t Id = 63;
    static constexpr const char* Name = "SwitchCallRejected";
    static std::span<const ZQKField<SwitchCallRejected>> Fields();

    std::uint16_t Reason = 0;
};

class TimeoutExpired final : public ZQKLayoutMessage<TimeoutExpired> {
public:
    static constexpr std::uint16_t Id = 65;
    static constexpr const char* Name = "TimeoutExpired";
    static std::span<const ZQKField<TimeoutExpired>> Fields();

    std::uint16_t Reason = 0;
    ctl::GlobalUniqueId ConferenceID{};
};

class TransferCallRequest final : public ZQKLayoutMessage<TransferCallRequest> {
public:
    static constexpr std::uint16_t Id = 67;
    static constexpr const char* Name = "TransferCallRequest";
    static std::span<const ZQKField<TransferCallRequest>> Fields();
    // A second table for the same members, which no other class here has. A change to the members
    // must be weighed against both tables.
    static std::span<const ZQKField<TransferCallRequest>> TextFields();

    enum TargetType : std::uint16_t {
        eTargetNone = 0,
        eTargetAgent = 1,
        eTargetGroup = 2,
    };

    std::uint32_t ContactCenterGroupID = 0;
    ctl::GlobalUniqueId AgentID{};
    // Selects the destination, since the message has members for both kinds: 1 points to AgentID,
    // 2 to ContactCenterGroupID. It stays eTargetNone until set, so filling in an identifier alone
    // chooses nothing.
    std::uint16_t Target = eTargetNone;
    ctl::GlobalUniqueId ClientID{};
};

class TransferCallRejected final : public ZQKLayoutMessage<TransferCallRejected> {
public:
    static constexpr std::uint16_t Id = 66;
    static constexpr const char* Name = "TransferCallRejected";
    static std::span<const ZQKField<TransferCallRejected>> Fields();

    std::uint16_t Reason = 0;
};

class TransferToMailBox final : public ZQKLayoutMessage<TransferToMailBox> {
public:
    static constexpr std::uint16_t Id = 69;
    static constexpr const char* Name = "TransferToMailBox";
    static std::span<const ZQKField<TransferToMailBox>> Fields();

    std::uint32_t GroupID = 0;
    ctl::GlobalUniqueId AgentID{};
    ctl::String AgentName;  // the mailbox owner's name; "Name" in the text form
    ctl::String Message;
};

// The classes above, whose table walkers CallMessages.cpp compiles.
#define ZQK_CALL_MESSAGES(X) \
    X(NewCallNotification) \
    X(AcceptCall) \
    X(AcceptCallRejected) \
    X(CallAgentRequest) \
    X(CallAgentRejected) \
    X(ContactAgentRequest) \
    X(ContactAgentRejected) \
    X(MissedCallMessage) \
    X(HangUpRequest) \
    X(HoldOnRequest) \
    X(HoldOnRejected) \
    X(ReturnToClientRequest) \
    X(ReturnToClientRejected) \
    X(SwitchCallRequest) \
    X(SwitchCallRejected) \
    X(TimeoutExpired) \
    X(TransferCallRequest) \
    X(TransferCallRejected) \
    X(TransferToMailBox)
// Has to follow the class definitions, because it expands to one entry for each listed class. A
// new message needs a place in the list as well as a class and a table.
ZQK_CALL_MESSAGES(ZQK_EXTERN_MESSAGE)

}  // namespace qsp
