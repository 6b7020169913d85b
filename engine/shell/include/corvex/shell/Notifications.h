#pragma once

#include <cstdint>

#include "platform/msgloop/Message.h"

namespace corvex {

// The 23 notifications through which results and server events reach a root
// object: the adapter operation Notify<name>, the shell forwarder of the same
// name, and the window message WM_USER + n that carries the document to the
// root object's window. Cache marks the notifications whose data is written to
// the cache before the message is posted.
#define CORVEX_NOTIFICATIONS(X)                                 \
    X(LogIn, 1, Plain)                                          \
    X(RefreshPublicAddressBook, 2, AddressBookCache)            \
    X(LogOut, 3, Plain)                                         \
    X(ChangeAvailableStatus, 4, Plain)                          \
    X(RefreshContactCenterGroups, 5, ContactCenterGroupsCache)  \
    X(RefreshInbox, 6, InboxCache)                              \
    X(SendMessage, 7, Plain)                                    \
    X(CallUserResponse, 8, Plain)                               \
    X(SendMissedCall, 9, Plain)                                 \
    X(AcceptCall, 10, Plain)                                    \
    X(ConferenceData, 11, Plain)                                \
    X(ConferenceStatusChanged, 12, Plain)                       \
    X(ConferenceWrapupRequest, 13, Plain)                       \
    X(ConferenceLineState, 14, Plain)                           \
    X(TransferResponse, 15, Plain)                              \
    X(APIMessage, 16, Plain)                                    \
    X(OnlineStatusChanged, 17, OnlineStatusCache)               \
    X(ChangePassword, 18, Plain)                                \
    X(GlimraStart, 19, Plain)                                   \
    X(GlimraStop, 20, Plain)                                    \
    X(GlimraInvite, 21, Plain)                                  \
    X(GlimraParamsChanged, 22, Plain)                           \
    X(UpdateUserData, 23, Plain)

// What the adapter does before it posts a notification.
enum class NotificationKind { Plain, AddressBookCache, ContactCenterGroupsCache, InboxCache, OnlineStatusCache };

// The window message of each notification.
enum class Notification : std::uint32_t {
#define CORVEX_NOTIFICATION_MESSAGE(name, n, kind) name = platform::msgloop::WM_USER + n,
    CORVEX_NOTIFICATIONS(CORVEX_NOTIFICATION_MESSAGE)
#undef CORVEX_NOTIFICATION_MESSAGE
};

inline constexpr std::uint32_t FirstNotification = platform::msgloop::WM_USER + 1;
inline constexpr std::uint32_t LastNotification = platform::msgloop::WM_USER + 23;

}  // namespace corvex
