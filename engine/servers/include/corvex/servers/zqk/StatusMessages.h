#pragma once

// The messages about the user's availability, the online status of other
// users, the user's profile and a waiting client's place in its queue. The
// layouts are the tables in StatusMessages.cpp.

#include <cstdint>
#include <span>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

// The availability flags of `ChangeStatusRequest` and `ChangeStatusConfirmation`.
struct ZQKStatus {
    enum Flag : std::uint32_t {
        AvaliableForContactCenter = 1,
        AvaliableForCommCenter = 2,
        AwayForContactCenter = 4,
        AwayForCommCenter = 8,
    };
};

class ChangeStatusRequest final : public ZQKLayoutMessage<ChangeStatusRequest> {
public:
    static constexpr std::uint16_t Id = 14;
    static constexpr const char* Name = "ChangeStatusRequest";
    static std::span<const ZQKField<ChangeStatusRequest>> Fields();

    std::uint32_t Flags = 0;  // ZQKStatus flags
};

// The server's confirmation of the availability now in force.
class ChangeStatusConfirmation final : public ZQKLayoutMessage<ChangeStatusConfirmation> {
public:
    static constexpr std::uint16_t Id = 12;
    static constexpr const char* Name = "ChangeStatusConfirmation";
    static std::span<const ZQKField<ChangeStatusConfirmation>> Fields();

    std::uint32_t Flags = 0;  // ZQKStatus flags
};

class ChangeStatusRejected final : public ZQKLayoutMessage<ChangeStatusRejected> {
public:
    static constexpr std::uint16_t Id = 13;
    static constexpr const char* Name = "ChangeStatusRejected";
    static std::span<const ZQKField<ChangeStatusRejected>> Fields();

    std::uint16_t Reason = 0;
};

class RefreshOnlineStatus final : public ZQKLayoutMessage<RefreshOnlineStatus> {
public:
    static constexpr std::uint16_t Id = 57;
    static constexpr const char* Name = "RefreshOnlineStatus";
};

// Status records of 18 bytes each (a user's GUID, then the u16 online
// status), handed on unread to the address-book cache.
class OnlineStatusUpdate final : public ZQKLayoutMessage<OnlineStatusUpdate> {
public:
    static constexpr std::uint16_t Id = 53;
    static constexpr const char* Name = "OnlineStatusUpdate";
    static constexpr std::uint32_t RecordSize = 18;
    static std::span<const ZQKField<OnlineStatusUpdate>> Fields();

    std::uint32_t Count = 0;
    ctl::MemoryBuffer Data;
};

class UserDataUpdateRequest final : public ZQKLayoutMessage<UserDataUpdateRequest> {
public:
    static constexpr std::uint16_t Id = 71;
    static constexpr const char* Name = "UserDataUpdateRequest";
    static std::span<const ZQKField<UserDataUpdateRequest>> Fields();

    ctl::GlobalUniqueId UserID{};
    ctl::String FirstName;
    ctl::String LastName;
    ctl::String Address;
    ctl::String City;
    ctl::String State;
    ctl::String Zip;
    ctl::String Country;
    ctl::String HomePhone;
    ctl::String BusinessPhone;
    ctl::String CellPhone;
    ctl::String FaxNumber;
    ctl::String EMail;
    std::int32_t TimeZone = -480;
    std::uint32_t AnswerTime = 10;
    ctl::String BusySignalMsg;
    ctl::String NoAnswerMsg;
    ctl::String NotInOfficeMsg;
    ctl::String AfterHoursMsg;
};

class UserDataUpdateResponse final : public ZQKLayoutMessage<UserDataUpdateResponse> {
public:
    static constexpr std::uint16_t Id = 70;
    static constexpr const char* Name = "UserDataUpdateResponse";
    static std::span<const ZQKField<UserDataUpdateResponse>> Fields();

    bool IsSuccess = false;
};

class QueueStatus final : public ZQKLayoutMessage<QueueStatus> {
public:
    static constexpr std::uint16_t Id = 56;
    static constexpr const char* Name = "QueueStatus";
    static std::span<const ZQKField<QueueStatus>> Fields();

    enum Type : std::uint16_t {
        eNone = 0,
        eContactCenterGroupQueue = 1,
        eAgentQueue = 2,
        eDispatchingInProgress = 3,
    };

    std::uint16_t PositionInQueue = 0;
    std::uint32_t EstimatedWaitTime = 0;
    std::uint16_t QueueType = eNone;
};

// The classes above, whose table walkers StatusMessages.cpp compiles.
#define ZQK_STATUS_MESSAGES(X) \
    X(ChangeStatusRequest) \
    X(ChangeStatusConfirmation) \
    X(ChangeStatusRejected) \
    X(RefreshOnlineStatus) \
    X(OnlineStatusUpdate) \
    X(UserDataUpdateRequest) \
    X(UserDataUpdateResponse) \
    X(QueueStatus)
ZQK_STATUS_MESSAGES(ZQK_EXTERN_MESSAGE)

}  // namespace qsp
