/*
 * Describes the conference and meeting messages, from joining and leaving to the roster, the
 * wrapup and meeting invitations, as tables of labelled members. As with the call messages, the
 * common code walks the table that Fields() returns, and name lists turn coded numbers into words.
 * ParticipantData and ConferenceWrapupStatusRec are not messages but elements: ConferenceRoster
 * and ConferenceWrapupRequest hold them in lists, and their own tables print one text line per
 * element.
 */
#include "corvex/servers/zqk/ConferenceMessages.h"

namespace qsp {

namespace {

// Uses the same number list as NewCallNotification but a different fallback, so an unknown
// application type reads differently in the two messages.
constexpr ZQKValueNames kJoinApplicationTypeNames{kZQKApplicationTypes, "Unknown application type\r\n"};
constexpr ZQKValueNames kJoinRoleNames{kZQKRoles, "Unknown role\r\n"};
// Joining and wrapup use two different conference type lists, and NewCallNotification a third.
// They are not interchangeable: the same number may be named in one and fall back in another.
constexpr ZQKValueNames kJoinConferenceTypeNames{kZQKConferenceTypesWithNone, "Unknown conference type\r\n"};
constexpr ZQKValueNames kWrapupConferenceTypeNames{kZQKConferenceTypesWithCTNone, "Unknown Conference Type\r\n"};
// A roster line names the member's role between commas.
constexpr ZQKValueNames kParticipantRoleNames{kZQKRoles, "eError"};

// An unknown reason prints an empty name.
constexpr ZQKValueName kJoinRejectedReasons[] = {
    {JoinConferenceRejected::eReasonNone, "eReasonNone"},
    {JoinConferenceRejected::eCanNotConnectToMediaServer, "eCanNotConnectToMediaServer"},
};
constexpr ZQKValueNames kJoinRejectedReasonNames{kJoinRejectedReasons, "\r\n"};

constexpr ZQKValueName kLeaveReasons[] = {
    {0, "eReasonNone"},           {1, "ePrimaryAgentRequest"},  {2, "eCallerRequest"},
    {3, "eInvitedAgentRequest"},  {4, "eContactedAgentRequest"}, {5, "eTransferCallInitiated"},
    {6, "eConferenceOnHold"},     {7, "eServerShutdown"},       {8, "eSiteCanNotCreateConference"},
    {9, "eConferenceOnWait"},
};
// The list runs from 0 to 9 without a gap, so 10 is the first number that gives the fallback. A
// new reason needs its entry here to be readable in the text.
constexpr ZQKValueNames kLeaveReasonNames{kLeaveReasons, "Unknown reason\r\n"};

constexpr ZQKValueName kInviteReasons[] = {
    {0, "eReasonNone"},       {1, "eAgentNotAvailable"},     {2, "eInvalidContactCenterGroup"},
    {3, "eInvalidAgent"},     {4, "eProtocolError"},         {5, "eYouAreNotPrimaryAgent"},
    {6, "eCanNotInviteYourself"}, {7, "eConferenceClosed"},  {8, "eInvitedAgentDidNotJoin"},
};
// These numbers belong to InviteInConferenceRejected alone: 4 is eProtocolError here but
// eContactedAgentRequest in kLeaveReasons.
constexpr ZQKValueNames kInviteReasonNames{kInviteReasons, ""};

constexpr ZQKValueName kJoinMeetingReasons[] = {
    {0, "eReasonNone"},     {1, "eInvalidRequest"},      {2, "eYouAreNotAvailable"},
    {3, "eInvalidMeeting"}, {4, "eNotInvitedInMeeting"}, {5, "eMeetingNotStarted"},
};
constexpr ZQKValueNames kJoinMeetingReasonNames{kJoinMeetingReasons, "Unknown reason\r\n"};

constexpr ZQKValueName kStartMeetingReasons[] = {
    {0, "eReasonNone"},     {1, "eInvalidRequest"},        {2, "eYouAreNotAvailable"},
    {3, "eInvalidMeeting"}, {4, "eMeetingAlreadyStarted"},
};
// Agrees with kJoinMeetingReasons from 0 to 3 and then parts from it: 4 is eMeetingAlreadyStarted
// here and eNotInvitedInMeeting there, and 5 is named only there. One shared list would therefore
// misname a reason.
constexpr ZQKValueNames kStartMeetingReasonNames{kStartMeetingReasons, "Unknown reason\r\n"};

}  // namespace

// Builds a roster line from inline pieces, each with text before and after its value. The names
// and the user id bring their comma in front, while from the role on it comes behind. Only the
// last piece ends the line, so moving or adding an entry means setting the commas and the line end
// anew.
std::span<const ZQKField<ParticipantData>> ParticipantData::Fields() {
    using F = ZQKFields<ParticipantData>;
    using P = ParticipantData;
    // One line per member: "  First, Last, UserID, eRole..., voice = ..., video = ..., data = ...".
    static const ZQKField<P> fields[] = {
        F::Inline("  ", &P::FirstName, ""),
        F::Inline(", ", &P::LastName, ""),
        F::Inline(", ", &P::UserID, ""),
        F::Inline(", ", &P::Role, kParticipantRoleNames, ", "),
        F::Inline("voice = ", &P::CanUseVoice, ", "),
        F::Inline("video = ", &P::CanUseVideo, ", "),
        F::Inline("data = ", &P::CanUseData, "\r\n"),
    };
    return fields;
}

// The pieces join to one line: "  StatusID = 3, ", then the text with its comma, then the flag
// with the line end. The last two have no label, so their position alone tells a reader what they
// are.
std::span<const ZQKField<ConferenceWrapupStatusRec>> ConferenceWrapupStatusRec::Fields() {
    using F = ZQKFields<ConferenceWrapupStatusRec>;
    using S = ConferenceWrapupStatusRec;
    // One line per status: "  StatusID = 3, text, true".
    static const ZQKField<S> fields[] = {
        F::Inline("  StatusID = ", &S::StatusID, ", "),
        F::Inline("", &S::StatusText, ", "),
        F::Inline("", &S::StatusFlag, "\r\n"),
    };
    return fields;
}

std::span<const ZQKField<JoinConference>> JoinConference::Fields() {
    using F = ZQKFields<JoinConference>;
    using M = JoinConference;
    // "Conference Role" is written with a blank, unlike the other labels here and unlike
    // "ConferenceRole" in NewCallNotification; a search through printed messages has to allow for
    // both. The control channel has two ports, the second for the tunnel, and they must not change
    // places.
    static const ZQKField<M> fields[] = {
        F::Value("GCCID", &M::GCCID),
        F::Value("ConferenceID", &M::ConferenceID),
        F::Value("MediaHostIPAddress", &M::MediaHostIPAddress),
        F::Value("TunnelPort", &M::TunnelPort),
        F::Value("MediaControlChannelPort", &M::MediaControlChannelPort),
        F::Value("MediaControlChannelPortTunnel", &M::MediaControlChannelPortTunnel),
        F::Value("ApplicationType", &M::ApplicationType, kJoinApplicationTypeNames),
        F::Value("Conference Role", &M::ConferenceRole, kJoinRoleNames),
        F::Value("ConferenceType", &M::ConferenceType, kJoinConferenceTypeNames),
        F::Value("RequestID", &M::RequestID),
        F::Value("PerformJoin", &M::PerformJoin),
        F::Value("NumOfActiveLines", &M::NumOfActiveLines),
    };
    return fields;
}

std::span<const ZQKField<InConferenceConfirmation>> InConferenceConfirmation::Fields() {
    using F = ZQKFields<InConferenceConfirmation>;
    using M = InConferenceConfirmation;
    // Starts with ConferenceID and RequestID, as JoinConferenceRejected does; JoinConference
    // carries both too, so either answer can be matched with the join it belongs to. The three
    // flags follow in the order voice, video, data, as in a roster line.
    static const ZQKField<M> fields[] = {
        F::Value("ConferenceID", &M::ConferenceID),
        F::Value("RequestID", &M::RequestID),
        F::Value("CanUseVoice", &M::CanUseVoice),
        F::Value("CanUseVideo", &M::CanUseVideo),
        F::Value("CanUseData", &M::CanUseData),
    };
    return fields;
}

std::span<const ZQKField<JoinConferenceRejected>> JoinConferenceRejected::Fields() {
    using F = ZQKFields<JoinConferenceRejected>;
    using M = JoinConferenceRejected;
    // Reason comes last, behind the two ids. Its names are keyed by the message's own constants,
    // so they follow if those are renumbered.
    static const ZQKField<M> fields[] = {
        F::Value("ConferenceID", &M::ConferenceID),
        F::Value("RequestID", &M::RequestID),
        F::Value("Reason", &M::Reason, kJoinRejectedReasonNames),
    };
    return fields;
}

std::span<const ZQKField<LeaveConference>> LeaveConference::Fields() {
    using F = ZQKFields<LeaveConference>;
    // Reason stands between the two ids, so this message does not begin with the pair ConferenceID
    // and RequestID that the join answers and LeftConferenceConfirmation share.
    static const ZQKField<LeaveConference> fields[] = {
        F::Value("ConferenceID", &LeaveConference::ConferenceID),
        F::Value("Reason", &LeaveConference::Reason, kLeaveReasonNames),
        F::Value("RequestID", &LeaveConference::RequestID),
    };
    return fields;
}

std::span<const ZQKField<LeftConferenceConfirmation>> LeftConferenceConfirmation::Fields() {
    using F = ZQKFields<LeftConferenceConfirmation>;
    // Repeats the two ids of LeaveConference without the reason.
    static const ZQKField<LeftConferenceConfirmation> fields[] = {
        F::Value("ConferenceID", &LeftConferenceConfirmation::ConferenceID),
        F::Value("RequestID", &LeftConferenceConfirmation::RequestID),
    };
    return fields;
}

std::span<const ZQKField<ConferenceRoster>> ConferenceRoster::Fields() {
    using F = ZQKFields<ConferenceRoster>;
    using M = ConferenceRoster;
    // The three state flags come before ConferenceID, which most tables here put first.
    // Participants is a list whose elements are described by ParticipantData::Fields, so a change
    // to that table also changes this message.
    static const ZQKField<M> fields[] = {
        F::Value("HoldOnActive", &M::HoldOnActive),
        F::Value("IsConferenceOnWait", &M::IsConferenceOnWait),
        F::Value("IsConferenceInTransfer", &M::IsConferenceInTransfer),
        F::Value("ConferenceID", &M::ConferenceID),
        F::Compound<&M::Participants>(),
    };
    return fields;
}

std::span<const ZQKField<ConferenceWrapupRequest>> ConferenceWrapupRequest::Fields() {
    using F = ZQKFields<ConferenceWrapupRequest>;
    using M = ConferenceWrapupRequest;
    // The type precedes the id here. Statuses takes its element layout from
    // ConferenceWrapupStatusRec::Fields, and the StatusID of an element is the kind of value that
    // ConferenceWrapupConfirmation carries.
    static const ZQKField<M> fields[] = {
        F::Value("ConferenceType", &M::ConferenceType, kWrapupConferenceTypeNames),
        F::Value("ConferenceID", &M::ConferenceID),
        F::Compound<&M::Statuses>(),
    };
    return fields;
}

std::span<const ZQKField<ConferenceWrapupConfirmation>> ConferenceWrapupConfirmation::Fields() {
    using F = ZQKFields<ConferenceWrapupConfirmation>;
    using M = ConferenceWrapupConfirmation;
    // Carries a single StatusID and no ConferenceID, so the message itself does not tell which
    // conference it is about.
    static const ZQKField<M> fields[] = {
        F::Value("StatusID", &M::StatusID),
        F::Value("Subject", &M::Subject),
        F::Value("Notes", &M::Notes),
    };
    return fields;
}

std::span<const ZQKField<InviteInConferenceRequest>> InviteInConferenceRequest::Fields() {
    using F = ZQKFields<InviteInConferenceRequest>;
    // Agent first, then group, as in ContactAgentRequest; TransferCallRequest lays them out the
    // other way round.
    static const ZQKField<InviteInConferenceRequest> fields[] = {
        F::Value("AgentID", &InviteInConferenceRequest::AgentID),
        F::Value("ContactCenterGroupID", &InviteInConferenceRequest::ContactCenterGroupID),
    };
    return fields;
}

std::span<const ZQKField<InviteInConferenceConfirmation>> InviteInConferenceConfirmation::Fields() {
    static const ZQKField<InviteInConferenceConfirmation> fields[] = {
        ZQKFields<InviteInConferenceConfirmation>::Value("AgentID", &InviteInConferenceConfirmation::AgentID),
    };
    return fields;
}

std::span<const ZQKField<InviteInConferenceRejected>> InviteInConferenceRejected::Fields() {
    using F = ZQKFields<InviteInConferenceRejected>;
    // AgentID comes before Reason, whereas CallAgentRejected starts with its reason. The id is the
    // same member that the request and the confirmation carry.
    static const ZQKField<InviteInConferenceRejected> fields[] = {
        F::Value("AgentID", &InviteInConferenceRejected::AgentID),
        F::Value("Reason", &InviteInConferenceRejected::Reason, kInviteReasonNames),
    };
    return fields;
}

std::span<const ZQKField<JoinMeetingInvitation>> JoinMeetingInvitation::Fields() {
    using F = ZQKFields<JoinMeetingInvitation>;
    using M = JoinMeetingInvitation;
    // Opens with MeetingID and SchedulerID, the pair that JoinMeetingRequest repeats in the same
    // order.
    static const ZQKField<M> fields[] = {
        F::Value("MeetingID", &M::MeetingID),
        F::Value("SchedulerID", &M::SchedulerID),
        F::Value("ChairmanName", &M::ChairmanName),
        F::Value("Description", &M::Description),
    };
    return fields;
}

std::span<const ZQKField<JoinMeetingRequest>> JoinMeetingRequest::Fields() {
    using F = ZQKFields<JoinMeetingRequest>;
    static const ZQKField<JoinMeetingRequest> fields[] = {
        F::Value("MeetingID", &JoinMeetingRequest::MeetingID),
        F::Value("SchedulerID", &JoinMeetingRequest::SchedulerID),
    };
    return fields;
}

std::span<const ZQKField<JoinMeetingRejected>> JoinMeetingRejected::Fields() {
    static const ZQKField<JoinMeetingRejected> fields[] = {
        ZQKFields<JoinMeetingRejected>::Value("Reason", &JoinMeetingRejected::Reason, kJoinMeetingReasonNames),
    };
    return fields;
}

std::span<const ZQKField<StartMeetingRequest>> StartMeetingRequest::Fields() {
    using F = ZQKFields<StartMeetingRequest>;
    // Names the chairman and the scheduler entry but no MeetingID, unlike JoinMeetingRequest,
    // whose table otherwise looks alike.
    static const ZQKField<StartMeetingRequest> fields[] = {
        F::Value("ChairmanID", &StartMeetingRequest::ChairmanID),
        F::Value("SchedulerID", &StartMeetingRequest::SchedulerID),
    };
    return fields;
}

std::span<const ZQKField<StartMeetingRejected>> StartMeetingRejected::Fields() {
    static const ZQKField<StartMeetingRejected> fields[] = {
        ZQKFields<StartMeetingRejected>::Value("Reason", &StartMeetingRejected::Reason, kStartMeetingReasonNames),
    };
    return fields;
}

std::span<const ZQKField<CancelMeetingInvitation>> CancelMeetingInvitation::Fields() {
    // SchedulerID is all there is to find the invitation by; JoinMeetingInvitation carries it as
    // its second field.
    static const ZQKField<CancelMeetingInvitation> fields[] = {
        ZQKFields<CancelMeetingInvitation>::Value("SchedulerID", &CancelMeetingInvitation::SchedulerID),
    };
    return fields;
}

// Covers the messages named in the list macro, which applies the instantiating macro to its
// entries; a message added above needs an entry there as well.
ZQK_CONFERENCE_MESSAGES(ZQK_INSTANTIATE_MESSAGE)

}  // namespace qsp
