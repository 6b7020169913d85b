/*
 * Describes the messages about agent status, user data and queue position as tables of fields. As
 * with the session messages, each Fields() returns a view of a static array that is built once and
 * outlives the call. Flag words and coded values are paired with the name tables defined first, so
 * a change to one of those tables affects each message that uses it.
 */
#include "corvex/servers/zqk/StatusMessages.h"

namespace qsp {

namespace {

// The names carry no numbers, so only a name's place in the array ties it to a bit. Inserting or
// reordering an entry would rename the bits after it in both messages that use the table.
constexpr const char* kStatusBits[] = {
    "AvaliableForContactCenter",
    "AvaliableForCommCenter",
    "AwayForContactCenter",
    "AwayForCommCenter",
};
constexpr ZQKBitNames kStatusBitNames{kStatusBits};

// Values 1 and 2 share one name, so the name alone does not tell which of them was received.
constexpr ZQKValueName kChangeStatusReasons[] = {
    {0, "eReasonNone"},
    {1, "eInvalidRequest"},
    {2, "eInvalidRequest"},
    {3, "eCanNotBeAwayFromContactCenter"},
};
constexpr ZQKValueNames kChangeStatusReasonNames{kChangeStatusReasons, "Undefined reason\r\n"};

// The keys are the enumerators of QueueStatus, not literals as in the reason tables, so a
// renumbered enumerator keeps its name here.
constexpr ZQKValueName kQueueTypes[] = {
    {QueueStatus::eNone, "eNone"},
    {QueueStatus::eContactCenterGroupQueue, "eContactCenterGroupQueue"},
    {QueueStatus::eAgentQueue, "eAgentQueue"},
    {QueueStatus::eDispatchingInProgress, "eDispatchingInProgress"},
};
constexpr ZQKValueNames kQueueTypeNames{kQueueTypes, ""};

}  // namespace

// Uses the same bit names as the confirmation, so a flag word reads alike in the request and in
// the answer to it.
std::span<const ZQKField<ChangeStatusRequest>> ChangeStatusRequest::Fields() {
    static const ZQKField<ChangeStatusRequest> fields[] = {
        ZQKFields<ChangeStatusRequest>::Flags(&ChangeStatusRequest::Flags, kStatusBitNames),
    };
    return fields;
}

std::span<const ZQKField<ChangeStatusConfirmation>> ChangeStatusConfirmation::Fields() {
    static const ZQKField<ChangeStatusConfirmation> fields[] = {
        ZQKFields<ChangeStatusConfirmation>::Flags(&ChangeStatusConfirmation::Flags, kStatusBitNames),
    };
    return fields;
}

std::span<const ZQKField<ChangeStatusRejected>> ChangeStatusRejected::Fields() {
    static const ZQKField<ChangeStatusRejected> fields[] = {
        ZQKFields<ChangeStatusRejected>::Value("Reason", &ChangeStatusRejected::Reason, kChangeStatusReasonNames),
    };
    return fields;
}

// Data is entered through BlobSize and labelled as a size, while Count is an ordinary value.
std::span<const ZQKField<OnlineStatusUpdate>> OnlineStatusUpdate::Fields() {
    using F = ZQKFields<OnlineStatusUpdate>;
    // The labels are padded so that both lines' "=" stand in one column.
    static const ZQKField<OnlineStatusUpdate> fields[] = {
        F::Value("Count    ", &OnlineStatusUpdate::Count),
        F::BlobSize("Data Size", &OnlineStatusUpdate::Data),
    };
    return fields;
}

// The labels are literals independent of the members, so renaming a member leaves the label as it
// was.
std::span<const ZQKField<UserDataUpdateRequest>> UserDataUpdateRequest::Fields() {
    using F = ZQKFields<UserDataUpdateRequest>;
    using M = UserDataUpdateRequest;
    static const ZQKField<M> fields[] = {
        F::Value("UserID =", &M::UserID),  // the peer's logs show "UserID = = ..."
        F::Value("FirstName", &M::FirstName),
        F::Value("LastName", &M::LastName),
        F::Value("Address", &M::Address),
        F::Value("City", &M::City),
        F::Value("State", &M::State),
        F::Value("Zip", &M::Zip),
        F::Value("Country", &M::Country),
        F::Value("HomePhone", &M::HomePhone),
        F::Value("BusinessPhone", &M::BusinessPhone),
        F::Value("CellPhone", &M::CellPhone),
        F::Value("FaxNumber", &M::FaxNumber),
        F::Value("EMail", &M::EMail),
        F::Value("TimeZone", &M::TimeZone),
        F::Value("AnswerTime", &M::AnswerTime),
        F::Value("BusySignalMsg", &M::BusySignalMsg),
        F::Value("NoAnswerMsg", &M::NoAnswerMsg),
        F::Value("NotInOfficeMsg", &M::NotInOfficeMsg),
        F::Value("AfterHoursMsg", &M::AfterHoursMsg),
    };
    return fields;
}

// A single success value is all this answer has. Unlike ChangeStatusRejected, it gives no reason
// for a failure.
std::span<const ZQKField<UserDataUpdateResponse>> UserDataUpdateResponse::Fields() {
    static const ZQKField<UserDataUpdateResponse> fields[] = {
        ZQKFields<UserDataUpdateResponse>::Value("IsSuccess", &UserDataUpdateResponse::IsSuccess),
    };
    return fields;
}

// Only QueueType is a coded value with a name table; the position and the waiting time are entered
// as plain values.
std::span<const ZQKField<QueueStatus>> QueueStatus::Fields() {
    using F = ZQKFields<QueueStatus>;
    static const ZQKField<QueueStatus> fields[] = {
        F::Value("PositionInQueue", &QueueStatus::PositionInQueue),
        F::Value("EstimatedWaitTime", &QueueStatus::EstimatedWaitTime),
        F::Value("QueueType", &QueueStatus::QueueType, kQueueTypeNames),
    };
    return fields;
}

// Expands the status list in the same way as the session messages do theirs; a type in the list
// needs its Fields() defined.
ZQK_STATUS_MESSAGES(ZQK_INSTANTIATE_MESSAGE)

}  // namespace qsp
