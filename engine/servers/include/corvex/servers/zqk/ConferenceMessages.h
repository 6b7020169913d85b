/*
 * Covers a conference from joining to wrap-up as separate messages tied together by ConferenceID
 * and, for joining and leaving, by RequestID. JoinConference is answered by
 * InConferenceConfirmation or JoinConferenceRejected, and LeaveConference pairs with
 * LeftConferenceConfirmation. ConferenceRoster and ConferenceWrapupRequest hold lists of records,
 * and each record type has a field table of its own, as a message does. The meeting messages have
 * no ConferenceID; they go by scheduler, meeting or chairman identifiers instead.
 */
#pragma once

// The messages that move the agent into and out of conferences, report who is
// in one, ask for and return its wrap-up, invite further agents and carry the
// scheduled-meeting invitations; and the two records that travel in their
// lists. The layouts are the tables in ConferenceMessages.cpp.

#include <cstdint>
#include <span>

#include "ctl/GlobalUniqueId.h"
#include "ctl/List.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/ZQKConferenceValues.h"
#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

// One member of a conference roster; the engine's conference objects keep
// them too.
struct ParticipantData {
    // Describes one entry of the list, not the list itself. A change to this table therefore
    // changes the layout of every entry in a ConferenceRoster.
    static std::span<const ZQKField<ParticipantData>> Fields();

    ctl::String FirstName;
    ctl::String LastName;
    ctl::GlobalUniqueId UserID{};
    std::uint16_t Role = ZQKConference::eRoleNone;
    // These three flags match those of InConferenceConfirmation and are independent of each other;
    // all are false until set.
    bool CanUseVoice = false;
    bool CanUseVideo = false;
    bool CanUseData = false;
};

// One wrap-up status the server offers to choose from.
class ConferenceWrapupStatusRec {
public:
    // Lets a derived record be deleted through this type. Declaring it also suppresses the
    // implicit move operations, so moving a record copies it.
    virtual ~ConferenceWrapupStatusRec() = default;
    static std::span<const ZQKField<ConferenceWrapupStatusRec>> Fields();

    std::uint32_t StatusID = 0;  // returned in ConferenceWrapupConfirmation
    ctl::String StatusText;
    bool StatusFlag = false;
};

// Join the media conference of an accepted call.
class JoinConference final : public ZQKLayoutMessage<JoinConference> {
public:
    static constexpr std::uint16_t Id = 44;
    static constexpr const char* Name = "JoinConference";
    static std::span<const ZQKField<JoinConference>> Fields();

    std::uint32_t GCCID = 0;
    ctl::GlobalUniqueId ConferenceID{};
    ctl::String MediaHostIPAddress;
    // This port and the two below stay 0 when the frame ends before them, and 0 is not a port that
    // can be connected to.
    std::uint16_t TunnelPort = 0;
    std::uint16_t MediaControlChannelPort = 0;
    std::uint16_t MediaControlChannelPortTunnel = 0;
    // Agent remembers the application type of the last conference joined, for use with the user's
    // media choice when it confirms.
    std::uint16_t ApplicationType = ZQKConference::eATNone;
    std::uint16_t ConferenceRole = ZQKConference::eRoleNone;
    std::uint16_t ConferenceType = ZQKConference::eCTNone;
    std::uint32_t RequestID = 0;
    // Starts true, unlike the other flags in these messages, so a sender that wants no join must
    // set it to false explicitly.
    bool PerformJoin = true;  // a frame too short to carry it asks to join
    std::uint16_t NumOfActiveLines = 0;
};

// The positive answer to JoinConference; it also tells the server which media the user will use.
class InConferenceConfirmation final : public ZQKLayoutMessage<InConferenceConfirmation> {
public:
    static constexpr std::uint16_t Id = 40;
    static constexpr const char* Name = "InConferenceConfirmation";
    static std::span<const ZQKField<InConferenceConfirmation>> Fields();

    // Declaring the constructor below removes the implicit default one, so this keeps it possible
    // to build an empty message first and decode a frame into it.
    InConferenceConfirmation() = default;
    // The answer to a JoinConference: its ConferenceID and RequestID.
    InConferenceConfirmation(const ctl::GlobalUniqueId& conferenceID, std::uint32_t requestID)
        : ConferenceID(conferenceID), RequestID(requestID) {}

    ctl::GlobalUniqueId ConferenceID{};
    std::uint32_t RequestID = 0;
    // The two-argument constructor leaves these three flags false, so a confirmation sent straight
    // after construction offers no media. They correspond to voice, video and data in
    // Agent::MediaChoice.
    bool CanUseVoice = false;
    bool CanUseVideo = false;
    bool CanUseData = false;
};

class JoinConferenceRejected final : public ZQKLayoutMessage<JoinConferenceRejected> {
public:
    static constexpr std::uint16_t Id = 45;
    static constexpr const char* Name = "JoinConferenceRejected";
    static std::span<const ZQKField<JoinConferenceRejected>> Fields();

    // Unscoped with a 16-bit base, so a value can be assigned to Reason without a cast, while
    // Reason can still hold a received number that has no name here.
    enum ReasonType : std::uint16_t {
        eReasonNone = 0,
        eCanNotConnectToMediaServer = 1,
    };

    JoinConferenceRejected() = default;
    // The refusal of a JoinConference: its ConferenceID and RequestID, Reason 0.
    JoinConferenceRejected(const ctl::GlobalUniqueId& conferenceID, std::uint32_t requestID)
        : ConferenceID(conferenceID), RequestID(requestID) {}

    ctl::GlobalUniqueId ConferenceID{};
    std::uint32_t RequestID = 0;
    // The constructor takes no reason. To report a failed media connection, set
    // eCanNotConnectToMediaServer (1) after construction; otherwise the refusal carries 0.
    std::uint16_t Reason = eReasonNone;
};

// LeftConferenceConfirmation has the same ConferenceID and RequestID members but no Reason, so a
// sender that needs the reason later must keep it.
class LeaveConference final : public ZQKLayoutMessage<LeaveConference> {
public:
    static constexpr std::uint16_t Id = 49;
    static constexpr const char* Name = "LeaveConference";
    static std::span<const ZQKField<LeaveConference>> Fields();

    ctl::GlobalUniqueId ConferenceID{};
    std::uint16_t Reason = 0;
    std::uint32_t RequestID = 0;
};

class LeftConferenceConfirmation final : public ZQKLayoutMessage<LeftConferenceConfirmation> {
public:
    static constexpr std::uint16_t Id = 50;
    static constexpr const char* Name = "LeftConferenceConfirmation";
    static std::span<const ZQKField<LeftConferenceConfirmation>> Fields();

    ctl::GlobalUniqueId ConferenceID{};
    std::uint32_t RequestID = 0;
};

// The members of a conference.
class ConferenceRoster final : public ZQKLayoutMessage<ConferenceRoster> {
public:
    static constexpr std::uint16_t Id = 18;
    static constexpr const char* Name = "ConferenceRoster";
    static std::span<const ZQKField<ConferenceRoster>> Fields();

    // Three separate flags rather than one state value, so more than one can be true in the same
    // roster and a reader must test each.
    bool HoldOnActive = false;
    bool IsConferenceOnWait = false;
    bool IsConferenceInTransfer = false;
    ctl::GlobalUniqueId ConferenceID{};
    // There is no Count member: the number comes from the list, so the two cannot disagree.
    ctl::List<ParticipantData> Participants;  // Count and the entries on the wire, in wire order
};

// Asks for the wrap-up of a conference and offers the statuses to choose from.
class ConferenceWrapupRequest final : public ZQKLayoutMessage<ConferenceWrapupRequest> {
public:
    static constexpr std::uint16_t Id = 20;
    static constexpr const char* Name = "ConferenceWrapupRequest";
    static std::span<const ZQKField<ConferenceWrapupRequest>> Fields();

    std::uint16_t ConferenceType = ZQKConference::eCTNone;
    ctl::GlobalUniqueId ConferenceID{};
    ctl::List<ConferenceWrapupStatusRec> Statuses;  // Count and the entries on the wire
};

// Carries no ConferenceID although ConferenceWrapupRequest does, so the receiver must know for
// itself which conference is being wrapped up.
class ConferenceWrapupConfirmation final : public ZQKLayoutMessage<ConferenceWrapupConfirmation> {
public:
    static constexpr std::uint16_t Id = 19;
    static constexpr const char* Name = "ConferenceWrapupConfirmation";
    static std::span<const ZQKField<ConferenceWrapupConfirmation>> Fields();

    // Takes the StatusID of a record in ConferenceWrapupRequest::Statuses, not its position: if
    // the second record has StatusID 7, choosing it means sending 7.
    std::uint32_t StatusID = 0;
    ctl::String Subject;
    ctl::String Notes;
};

// AgentID is a member of both the confirmation and the rejection, so open invitations to different
// agents can be told apart. ContactCenterGroupID is in neither, so an answer does not name the
// group.
class InviteInConferenceRequest final : public ZQKLayoutMessage<InviteInConferenceRequest> {
public:
    static constexpr std::uint16_t Id = 43;
    static constexpr const char* Name = "InviteInConferenceRequest";
    static std::span<const ZQKField<InviteInConferenceRequest>> Fields();

    ctl::GlobalUniqueId AgentID{};
    std::uint32_t ContactCenterGroupID = 0;
};

class InviteInConferenceConfirmation final : public ZQKLayoutMessage<InviteInConferenceConfirmation> {
public:
    static constexpr std::uint16_t Id = 41;
    static constexpr const char* Name = "InviteInConferenceConfirmation";
    static std::span<const ZQKField<InviteInConferenceConfirmation>> Fields();

    ctl::GlobalUniqueId AgentID{};
};

class InviteInConferenceRejected final : public ZQKLayoutMessage<InviteInConferenceRejected> {
public:
    static constexpr std::uint16_t Id = 42;
    static constexpr const char* Name = "InviteInConferenceRejected";
    static std::span<const ZQKField<InviteInConferenceRejected>> Fields();

    ctl::GlobalUniqueId AgentID{};
    std::uint16_t Reason = 0;
};

class JoinMeetingInvitation final : public ZQKLayoutMessage<JoinMeetingInvitation> {
public:
    static constexpr std::uint16_t Id = 46;
    static constexpr const char* Name = "JoinMeetingInvitation";
    static std::span<const ZQKField<JoinMeetingInvitation>> Fields();

    ctl::GlobalUniqueId MeetingID{};
    std::uint32_t SchedulerID = 0;
    ctl::String ChairmanName;
    ctl::String Description;
};

// Has the MeetingID and SchedulerID members of JoinMeetingInvitation, so an invited agent can copy
// both from the invitation.
class JoinMeetingRequest final : public ZQKLayoutMessage<JoinMeetingRequest> {
public:
    static constexpr std::uint16_t Id = 48;
    static constexpr const char* Name = "JoinMeetingRequest";
    static std::span<const ZQKField<JoinMeetingRequest>> Fields();

    ctl::GlobalUniqueId MeetingID{};
    std::uint32_t SchedulerID = 0;
};

class JoinMeetingRejected final : public ZQKLayoutMessage<JoinMeetingRejected> {
public:
    static constexpr std::uint16_t Id = 47;
    static constexpr const char* Name = "JoinMeetingRejected";
    static std::span<const ZQKField<JoinMeetingRejected>> Fields();

    std::uint16_t Reason = 0;
};

// Names the meeting by its chairman and SchedulerID; there is no MeetingID as in
// JoinMeetingRequest.
class StartMeetingRequest final : public ZQKLayoutMessage<StartMeetingRequest> {
public:
    static constexpr std::uint16_t Id = 62;
    static constexpr const char* Name = "StartMeetingRequest";
    static std::span<const ZQKField<StartMeetingRequest>> Fields();

    ctl::GlobalUniqueId ChairmanID{};
    std::uint32_t SchedulerID = 0;
};

class StartMeetingRejected final : public ZQKLayoutMessage<StartMeetingRejected> {
public:
    static constexpr std::uint16_t Id = 61;
    static constexpr const char* Name = "StartMeetingRejected";
    static std::span<const ZQKField<StartMeetingRejected>> Fields();

    std::uint16_t Reason = 0;
};

// Carries no MeetingID, so SchedulerID is the only value by which the invitation to withdraw can
// be found. It must therefore be kept from JoinMeetingInvitation.
class CancelMeetingInvitation final : public ZQKLayoutMessage<CancelMeetingInvitation> {
public:
    static constexpr std::uint16_t Id = 11;
    static constexpr const char* Name = "CancelMeetingInvitation";
    static std::span<const ZQKField<CancelMeetingInvitation>> Fields();

    std::uint32_t SchedulerID = 0;
};

// The classes above, whose table walkers ConferenceMessages.cpp compiles.
#define ZQK_CONFERENCE_MESSAGES(X) \
    X(JoinConference) \
    X(InConferenceConfirmation) \
    X(JoinConferenceRejected) \
    X(LeaveConference) \
    X(LeftConferenceConfirmation) \
    X(ConferenceRoster) \
    X(ConferenceWrapupRequest) \
    X(ConferenceWrapupConfirmation) \
    X(InviteInConferenceRequest) \
    X(InviteInConferenceConfirmation) \
    X(InviteInConferenceRejected) \
    X(JoinMeetingInvitation) \
    X(JoinMeetingRequest) \
    X(JoinMeetingRejected) \
    X(StartMeetingRequest) \
    X(StartMeetingRejected) \
    X(CancelMeetingInvitation)
// Names the message classes only. ParticipantData and ConferenceWrapupStatusRec are left out
// because they are list entries without the message base.
ZQK_CONFERENCE_MESSAGES(ZQK_EXTERN_MESSAGE)

}  // namespace qsp
