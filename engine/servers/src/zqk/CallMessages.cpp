/*
 * Describes the call control messages as tables: a message's Fields() pairs text labels with
 * members, and the common message code works from these tables instead of from routines written
 * per message. The order of entries matters, since the layout follows it; where the text needs
 * another order, TransferCallRequest keeps a second table. Coded numbers go through name lists
 * that turn them into words for the text, with a fallback for numbers outside the list.
 * CallAgentRejected adds a step after the common decoding, for a frame too short to hold its
 * reason.
 */
#include "corvex/servers/zqk/CallMessages.h"

namespace qsp {

namespace {

constexpr ZQKValueNames kApplicationTypeNames{kZQKApplicationTypes, "Unknown\r\n"};
// The role list also serves the join and roster messages, which pair it with fallbacks of their
// own. A name changed in the list changes in all three places, a fallback changed here in this one
// alone.
constexpr ZQKValueNames kRoleNames{kZQKRoles, "Unknown role\r\n"};
// 0 is no conference type here either.
constexpr ZQKValueNames kConferenceTypeNames{kZQKConferenceTypes, "Unknown conference type\r\n"};

constexpr ZQKValueName kAcceptCallReasons[] = {{0, "eReasonNone"}, {1, "eClientLeftConference"}};
constexpr ZQKValueNames kAcceptCallReasonNames{kAcceptCallReasons, ""};

// Every name ends its line; an unknown reason does not.
constexpr ZQKValueName kCallAgentReasons[] = {
    {4, "eAgentIsBusy"},          {5, "eAgentDidNotAnswer"},     {6, "eAfterHours"},
    {7, "eAgentNotInOffice"},     {100, "eReasonNone"},          {101, "eInvalidSite"},
    {102, "eInvalidAgent"},       {103, "eInvalidDepartment"},   {104, "eCallerIsNotAvailable"},
    {105, "eInvalidRequest"},     {106, "eNoAvailableUsers"},
};
// The codes are not contiguous: after 7 they go on at 100, and eReasonNone is 100 rather than 0. A
// reason of 0, which Decode sets for a short frame, is therefore not in the list and gives the
// fallback.
constexpr ZQKValueNames kCallAgentReasonNames{kCallAgentReasons, "Unknown Reason"};

// Reason numbers hold only within their own message. 4 is eAgentNotAvailable here, eAgentIsBusy in
// kCallAgentReasons and eCanNotTransferCallToYourself in kTransferCallReasons, so a field paired
// with the wrong list would still print a believable name.
constexpr ZQKValueName kContactAgentReasons[] = {
    {0, "eReasonNone"},          {1, "eInvalidContactCenterGroup"}, {2, "eInvalidAgent"},
    {3, "eCanNotContactYourself"}, {4, "eAgentNotAvailable"},       {5, "eYouAreNotOnHold"},
};
constexpr ZQKValueNames kContactAgentReasonNames{kContactAgentReasons, ""};

// Keyed by the message's own constants instead of bare numbers, so the names follow if the
// constants are renumbered. A new constant still needs an entry here, or it prints as invalid.
constexpr ZQKValueName kMissedCallTypes[] = {
    {MissedCallMessage::eMTMissedCallBusyMsg, "eMTMissedCallBusyMsg"},
    {MissedCallMessage::eMTMissedCallNoAnswer, "eMTMissedCallNoAnswer"},
    {MissedCallMessage::eMTMissedCallAfterHours, "eMTMissedCallAfterHours"},
    {MissedCallMessage::eMTMissedCallOutOfOffice, "eMTMissedCallOutOfOffice"},
};
// The names above have no line end because the field adds one behind a listed name. The fallback
// is printed as it stands and has to bring its own.
constexpr ZQKValueNames kMissedCallTypeNames{kMissedCallTypes, "Invalid message type\r\n"};

constexpr ZQKValueName kHoldOnReasons[] = {
    {0, "eReasonNone"},           {1, "eYouAreNotPrimaryAgent"}, {2, "eNotInConferenceWithClient"},
    {3, "eAgentIsAlreadyOnHold"}, {4, "eConferenceClosed"},      {5, "eConferenceIsOnWait"},
};
constexpr ZQKValueNames kHoldOnReasonNames{kHoldOnReasons, "Unknown reason\r\n"};

constexpr ZQKValueName kSwitchCallReasons[] = {{0, "eReasonNone"}, {1, "eNoConferenceOnWait"}};
constexpr ZQKValueNames kSwitchCallReasonNames{kSwitchCallReasons, "Unknown reason\r\n"};

constexpr ZQKValueName kReturnToClientReasons[] = {
    {0, "eReasonNone"}, {1, "eYouAreNotOnHold"}, {2, "eClientLeftConference"},
};
constexpr ZQKValueNames kReturnToClientReasonNames{kReturnToClientReasons, "Unknown reason\r\n"};

// Each name carries a line end of its own besides the one that ends the
// field's line, so the text shows an empty line behind the reason.
constexpr ZQKValueName kTimeoutReasons[] = {
    {0, "eReasonNone\r\n"},
    {1, "eInitialRequestNotReceived\r\n"},
    {2, "eCreateConferenceRequestNotAnswered\r\n"},
    {3, "eJoinConferenceNotAnswered\r\n"},
    {4, "eConferenceNotAccepted\r\n"},
};
// Two line ends, because the field adds none behind a fallback: one closes the line and the other
// makes the empty line that the listed names also leave. Reason 9 is thus spaced in the text just
// like reason 1.
constexpr ZQKValueNames kTimeoutReasonNames{kTimeoutReasons, "Unknown Reason\r\n\r\n"};

constexpr ZQKValueName kTransferTargets[] = {
    {TransferCallRequest::eTargetAgent, "agent"},
    {TransferCallRequest::eTargetGroup, "domain group"},
};
// "none" is no target value of its own; it is the text for a number that matches neither constant.
constexpr ZQKValueNames kTransferTargetNames{kTransferTargets, "none\r\n"};

// 3 has no name.
constexpr ZQKValueName kTransferCallReasons[] = {
    {0, "eReasonNone"},
    {1, "eInvalidContactCenterGroup"},
    {2, "eInvalidAgent"},
    {4, "eCanNotTransferCallToYourself"},
    {5, "eClientLeftConference"},
    {6, "eNoRegisteredAgentInGroup"},
    {7, "eReasonClientLeftConference"},
    {8, "eCanNotTransferCallToCaller"},
    {9, "eAgentIsNotAvailable"},
};
// 3 falls through to this text, as does 10 or more. 5 and 7 are separate codes although both say
// that the client left, so they cannot be folded into one entry.
constexpr ZQKValueNames kTransferCallReasonNames{kTransferCallReasons, "Unknown Reason\r\n"};

}  // namespace

std::span<const ZQKField<NewCallNotification>> NewCallNotification::Fields() {
    using F = ZQKFields<NewCallNotification>;
    using M = NewCallNotification;
    // The table is static because the returned span only points at it; a plain local array would
    // be gone when the caller reads it. It is built on the first call and shared by all later
    // ones. Media stands last and supplies its own lines, which differ with the kind of record.
    static const ZQKField<M> fields[] = {
        F::Value("ConferenceID", &M::ConferenceID),
        F::Value("CallerID", &M::CallerID),
        F::Value("ApplicationType", &M::ApplicationType, kApplicationTypeNames),
        F::Value("ConferenceRole", &M::ConferenceRole, kRoleNames),
        F::Value("ConferenceType", &M::ConferenceType, kConferenceTypeNames),
        F::Value("IsTransfered", &M::IsTransfered),
        F::Value("IsSecondLineCall", &M::IsSecondLineCall),
        F::Value("RequestID", &M::RequestID),
        F::Compound<&M::Media>(),  // MediaType, then the record, which prints its own lines
    };
    return fields;
}

std::span<const ZQKField<AcceptCall>> AcceptCall::Fields() {
    using F = ZQKFields<AcceptCall>;
    // Labels are free text and need not match the member: the flag Accept prints as "AcceptCall".
    // Renaming a member leaves the printed text as it was.
    static const ZQKField<AcceptCall> fields[] = {
        F::Value("ConferenceID", &AcceptCall::ConferenceID),
        F::Value("AcceptCall", &AcceptCall::Accept),
        F::Value("RequestID", &AcceptCall::RequestID),
    };
    return fields;
}

std::span<const ZQKField<AcceptCallRejected>> AcceptCallRejected::Fields() {
    // The peer prints this reason one blank further in.
    static const ZQKField<AcceptCallRejected> fields[] = {
        ZQKFields<AcceptCallRejected>::Value(" Reason", &AcceptCallRejected::Reason, kAcceptCallReasonNames),
    };
    return fields;
}

std::span<const ZQKField<CallAgentRequest>> CallAgentRequest::Fields() {
    using F = ZQKFields<CallAgentRequest>;
    // The group comes before the agent here, while ContactAgentRequest has the agent first. Check
    // the order for each message instead of copying a neighbour's table.
    static const ZQKField<CallAgentRequest> fields[] = {
        F::Value("GroupID", &CallAgentRequest::GroupID),
        F::Value("AgentID", &CallAgentRequest::AgentID),
        F::Value("Message", &CallAgentRequest::Message),
    };
    return fields;
}

std::span<const ZQKField<CallAgentRejected>> CallAgentRejected::Fields() {
    using F = ZQKFields<CallAgentRejected>;
    using M = CallAgentRejected;
    // Reason has to stay first, because Decode takes the two bytes directly behind the header as
    // its place. CalledName prints under the shorter label "Name".
    static const ZQKField<M> fields[] = {
        F::Value("Reason", &M::Reason, kCallAgentReasonNames),
        F::Value("AgentID", &M::AgentID),
        F::Value("GroupID", &M::GroupID),
        F::Value("Name", &M::CalledName),
        F::Value("Message", &M::Message),
    };
    return fields;
}

// Runs the common decoding over the table first and then corrects Reason, so that the correction
// is not overwritten. The other members stay as the common decoding left them.
void CallAgentRejected::Decode() {
    ZQKLayoutMessage::Decode();
    // Reason needs two bytes behind the header. A size of HeaderSize + 1 cannot hold it and gives
    // 0, while HeaderSize + 2 is just enough and keeps the decoded value.
    if (size < HeaderSize + 2) {
        Reason = 0;
    }
}

std::span<const ZQKField<ContactAgentRequest>> ContactAgentRequest::Fields() {
    using F = ZQKFields<ContactAgentRequest>;
    static const ZQKField<ContactAgentRequest> fields[] = {
        F::Value("AgentID", &ContactAgentRequest::AgentID),
        F::Value("ContactCenterGroupID", &ContactAgentRequest::ContactCenterGroupID),
    };
    return fields;
}

std::span<const ZQKField<ContactAgentRejected>> ContactAgentRejected::Fields() {
    static const ZQKField<ContactAgentRejected> fields[] = {
        ZQKFields<ContactAgentRejected>::Value("Reason", &ContactAgentRejected::Reason, kContactAgentReasonNames),
    };
    return fields;
}

std::span<const ZQKField<MissedCallMessage>> MissedCallMessage::Fields() {
    using F = ZQKFields<MissedCallMessage>;
    using M = MissedCallMessage;
    // MessageType sits between the names and the free text and is the one entry here with a name
    // list; the numbers it may take are those of kMissedCallTypes.
    static const ZQKField<M> fields[] = {
        F::Value("LeaveMessage", &M::LeaveMessage),
        F::Value("AgentID", &M::AgentID),
        F::Value("GroupID", &M::GroupID),
        F::Value("AgentName", &M::AgentName),
        F::Value("MessageType", &M::MessageType, kMissedCallTypeNames),
        F::Value("Subject", &M::Subject),
        F::Value("Message", &M::Message),
    };
    return fields;
}

std::span<const ZQKField<HoldOnRejected>> HoldOnRejected::Fields() {
    static const ZQKField<HoldOnRejected> fields[] = {
        ZQKFields<HoldOnRejected>::Value("Reason", &HoldOnRejected::Reason, kHoldOnReasonNames),
    };
    return fields;
}

std::span<const ZQKField<ReturnToClientRejected>> ReturnToClientRejected::Fields() {
    using F = ZQKFields<ReturnToClientRejected>;
    // Reason comes before ConferenceID, as in TimeoutExpired; LeaveConference has these two the
    // other way round.
    static const ZQKField<ReturnToClientRejected> fields[] = {
        F::Value("Reason", &ReturnToClientRejected::Reason, kReturnToClientReasonNames),
        F::Value("ConferenceID", &ReturnToClientRejected::ConferenceID),
    };
    return fields;
}

std::span<const ZQKField<SwitchCallRejected>> SwitchCallRejected::Fields() {
    static const ZQKField<SwitchCallRejected> fields[] = {
        ZQKFields<SwitchCallRejected>::Value("Reason", &SwitchCallRejected::Reason, kSwitchCallReasonNames),
    };
    return fields;
}

std::span<const ZQKField<TimeoutExpired>> TimeoutExpired::Fields() {
    using F = ZQKFields<TimeoutExpired>;
    static const ZQKField<TimeoutExpired> fields[] = {
        F::Value("Reason", &TimeoutExpired::Reason, kTimeoutReasonNames),
        F::Value("ConferenceID", &TimeoutExpired::ConferenceID),
    };
    return fields;
}

std::span<const ZQKField<TransferCallRequest>> TransferCallRequest::Fields() {
    using F = ZQKFields<TransferCallRequest>;
    using M = TransferCallRequest;
    // Order of the layout: group, agent, target, client. TextFields lists the same four members in
    // another order, so a new member has to be entered in both tables.
    static const ZQKField<M> fields[] = {
        F::Value("ContactCenterGroupID", &M::ContactCenterGroupID),
        F::Value("AgentID", &M::AgentID),
        F::Value("Target", &M::Target, kTransferTargetNames),
        F::Value("ClientID", &M::ClientID),
    };
    return fields;
}

// Order for the text: agent, client, group, target. Moving entries here changes how the message
// reads, not how it is laid out, which is the task of Fields.
std::span<const ZQKField<TransferCallRequest>> TransferCallRequest::TextFields() {
    using F = ZQKFields<TransferCallRequest>;
    using M = TransferCallRequest;
    static const ZQKField<M> fields[] = {
        F::Value("AgentID", &M::AgentID),
        F::Value("ClientID", &M::ClientID),
        F::Value("ContactCenterGroupID", &M::ContactCenterGroupID),
        F::Value("Target", &M::Target, kTransferTargetNames),
    };
    return fields;
}

std::span<const ZQKField<TransferCallRejected>> TransferCallRejected::Fields() {
    static const ZQKField<TransferCallRejected> fields[] = {
        ZQKFields<TransferCallRejected>::Value("Reason", &TransferCallRejected::Reason, kTransferCallReasonNames),
    };
    return fields;
}

std::span<const ZQKField<TransferToMailBox>> TransferToMailBox::Fields() {
    using F = ZQKFields<TransferToMailBox>;
    // AgentName prints as "Name", the same label that CallAgentRejected uses for CalledName.
    static const ZQKField<TransferToMailBox> fields[] = {
        F::Value("GroupID", &TransferToMailBox::GroupID),
        F::Value("AgentID", &TransferToMailBox::AgentID),
        F::Value("Name", &TransferToMailBox::AgentName),
        F::Value("Message", &TransferToMailBox::Message),
    };
    return fields;
}

// The list macro receives the instantiating macro as its argument, so the messages covered here
// are those named in the list. A new message needs an entry there besides its Fields above.
ZQK_CALL_MESSAGES(ZQK_INSTANTIATE_MESSAGE)

}  // namespace qsp
