#pragma once

// The enumerations that the call and conference messages share, each carried
// as a u16, and their names. Messages differ in how they print a value that
// is not in the table, so each builds its own ZQKValueNames from these names.

#include <cstdint>
#include <span>

#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

struct ZQKConference {
    enum ApplicationType : std::uint16_t {
        eATNone = 0,
        eATContactCenter = 1,
        eATCommunicationCenter = 2,
    };
    enum Role : std::uint16_t {
        eRoleNone = 0,
        eRolePrimaryAgent = 1,
        eRoleContactedAgent = 2,
        eRoleInvitedAgent = 3,
        eRoleCallerAgent = 4,
        eRoleClient = 5,
    };
    enum Type : std::uint16_t {
        eCTNone = 0,
        eCTClientAgent = 1,
        eCTInternal = 2,
        eCTPBX = 3,
        eCTMeeting = 4,
        eCTEMail = 5,
        eCTPhoneCallback = 6,
    };
};

inline constexpr ZQKValueName kZQKApplicationTypes[] = {
    {ZQKConference::eATNone, "eATNone"},
    {ZQKConference::eATContactCenter, "eATContactCenter"},
    {ZQKConference::eATCommunicationCenter, "eATCommunicationCenter"},
};

inline constexpr ZQKValueName kZQKRoles[] = {
    {ZQKConference::eRoleNone, "eRoleNone"},
    {ZQKConference::eRolePrimaryAgent, "eRolePrimaryAgent"},
    {ZQKConference::eRoleContactedAgent, "eRoleContactedAgent"},
    {ZQKConference::eRoleInvitedAgent, "eRoleInvitedAgent"},
    {ZQKConference::eRoleCallerAgent, "eRoleCallerAgent"},
    {ZQKConference::eRoleClient, "eRoleClient"},
};

// Value 0 is named "eNone" by `JoinConference`, "eCTNone" by
// `ConferenceWrapupRequest` and not at all by `NewCallNotification`; the
// table holds both names around the kinds 1 to 6 so that each message takes
// the slice it needs (see the spans below).
inline constexpr ZQKValueName kZQKConferenceTypeTable[] = {
    {ZQKConference::eCTNone, "eNone"},
    {ZQKConference::eCTClientAgent, "eCTClientAgent"},
    {ZQKConference::eCTInternal, "eCTInternal"},
    {ZQKConference::eCTPBX, "eCTPBX"},
    {ZQKConference::eCTMeeting, "eCTMeeting"},
    {ZQKConference::eCTEMail, "eCTEMail"},
    {ZQKConference::eCTPhoneCallback, "eCTPhoneCallback"},
    {ZQKConference::eCTNone, "eCTNone"},
};
// 0 as "eNone", then 1 to 6.
inline constexpr std::span<const ZQKValueName> kZQKConferenceTypesWithNone{kZQKConferenceTypeTable, 7};
// 1 to 6, then 0 as "eCTNone".
inline constexpr std::span<const ZQKValueName> kZQKConferenceTypesWithCTNone{kZQKConferenceTypeTable + 1, 7};
// 1 to 6 only.
inline constexpr std::span<const ZQKValueName> kZQKConferenceTypes{kZQKConferenceTypeTable + 1, 6};

}  // namespace qsp
