/*
 * Maps a message id to its class, name, direction and handler through one constant table. A caller
 * finds the row by id and uses its function pointers either to create an empty message of that
 * class or to dispatch a received frame, which moves the frame's buffer into a typed message,
 * decodes it and calls the handler. Lookup is plain indexing, so the rows must stand in id order
 * without gaps, and a compile-time check enforces that.
 */
#include "corvex/servers/zqk/ZQKMessageTable.h"

#include <utility>

#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/MailAndFileMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKInterface.h"

namespace qsp {

namespace {

// Turns a generic message into an M and passes it to its handler. The signature does not mention
// M, so the functions made for different classes fit the same pointer type in the table. The
// handler gets ownership of the message, and its return value goes back to the caller unchanged.
template <class M, int (ZQKInterface::*Handler)(ZQKConnection&, std::unique_ptr<M>)>
int DispatchAs(ZQKInterface& handlers, ZQKConnection& connection, std::unique_ptr<ZQKMessage> generic) {
    auto message = std::make_unique<M>();
    // Swaps the buffers instead of copying the bytes. The generic message is left empty and can go
    // at once.
    message->TakeOver(*generic);
    generic.reset();
    // Has to follow TakeOver, since a new M holds no bytes of the frame before it.
    message->Decode();
    return (handlers.*Handler)(connection, std::move(message));
}

// Makes a default-constructed M behind the base class pointer, so code that knows only an id can
// get an object of the right class.
template <class M>
std::unique_ptr<ZQKMessage> Create() {
    return std::make_unique<M>();
}

// Builds a row from the class and its handler. Id and name come from the class itself, so they
// cannot disagree with it, and a handler that takes a different message class does not compile,
// because DispatchAs expects one for M. The direction is mere data here: Sent, Received and
// Defined rows get the same two functions.
template <class M, auto Handler>
constexpr ZQKMessageType Row(ZQKDirection direction) {
    return {M::Id, M::Name, direction, &DispatchAs<M, Handler>, &Create<M>};
}

using enum ZQKDirection;
using I = ZQKInterface;

// One row per id: the message class (Id, Name, Fields and members, on
// ZQKLayoutMessage), its handler in ZQKInterface and its direction.

constexpr ZQKMessageType kTypes[] = {
    Row<AcceptCall, &I::OnAcceptCall>(Sent),
    Row<AcceptCallRejected, &I::OnAcceptCallRejected>(Received),
    Row<AgentLoginConfirmation, &I::OnAgentLoginConfirmation>(Received),
    Row<AgentLoginRejected, &I::OnAgentLoginRejected>(Received),
    Row<AgentLoginRequest, &I::OnAgentLoginRequest>(Sent),
    Row<AgentLogoffConfirmation, &I::OnAgentLogoffConfirmation>(Received),
    Row<AgentLogoffRequest, &I::OnAgentLogoffRequest>(Sent),
    Row<AreYouAlive, &I::OnAreYouAlive>(Received),
    Row<CallAgentRejected, &I::OnCallAgentRejected>(Received),
    Row<CallAgentRequest, &I::OnCallAgentRequest>(Sent),
    Row<CancelMeetingInvitation, &I::OnCancelMeetingInvitation>(Received),
    Row<ChangeStatusConfirmation, &I::OnChangeStatusConfirmation>(Received),
    Row<ChangeStatusRejected, &I::OnChangeStatusRejected>(Received),
    Row<ChangeStatusRequest, &I::OnChangeStatusRequest>(Sent),
    Row<ClientRegistrationConfirmation, &I::OnClientRegistrationConfirmation>(Received),
    Row<ClientRegistrationRejected, &I::OnClientRegistrationRejected>(Received),
    Row<ClientRegistrationRequest, &I::OnClientRegistrationRequest>(Defined),
    Row<ConferenceRoster, &I::OnConferenceRoster>(Received),
    Row<ConferenceWrapupConfirmation, &I::OnConferenceWrapupConfirmation>(Sent),
    Row<ConferenceWrapupRequest, &I::OnConferenceWrapupRequest>(Received),
    Row<ContactAgentRejected, &I::OnContactAgentRejected>(Received),
    Row<ContactAgentRequest, &I::OnContactAgentRequest>(Defined),
    Row<DiscardMessage, &I::OnDiscardMessage>(Defined),
    Row<Disconnect, &I::OnDisconnect>(Defined),
    Row<DisconnectAgent, &I::OnDisconnectAgent>(Defined),
    Row<DispatcherLoginConfirmation, &I::OnDispatcherLoginConfirmation>(Defined),
    Row<DispatcherLoginRejected, &I::OnDispatcherLoginRejected>(Defined),
    Row<DispatcherLoginRequest, &I::OnDispatcherLoginRequest>(Defined),
    Row<DispatcherLogoffConfirmation, &I::OnDispatcherLogoffConfirmation>(Defined),
    Row<DispatcherLogoffRequest, &I::OnDispatcherLogoffRequest>(Defined),
    Row<DispatcherResponse, &I::OnDispatcherResponse>(Defined),
    Row<EMailResponse, &I::OnEMailResponse>(Defined),
    Row<FaxResponse, &I::OnFaxResponse>(Defined),
    Row<HangUpRequest, &I::OnHangUpRequest>(Sent),
    Row<HoldOnRejected, &I::OnHoldOnRejected>(Received),
    Row<HoldOnRequest, &I::OnHoldOnRequest>(Sent),
    Row<IAmAlive, &I::OnIAmAlive>(Sent),
    Row<InitSessionRequest, &I::OnInitSessionRequest>(Sent),
    Row<InitSessionResponse, &I::OnInitSessionResponse>(Received),
    Row<InConferenceConfirmation, &I::OnInConferenceConfirmation>(Sent),
    Row<InviteInConferenceConfirmation, &I::OnInviteInConferenceConfirmation>(Received),
    Row<InviteInConferenceRejected, &I::OnInviteInConferenceRejected>(Received),
    Row<InviteInConferenceRequest, &I::OnInviteInConferenceRequest>(Defined),
    Row<JoinConference, &I::OnJoinConference>(Received),
    Row<JoinConferenceRejected, &I::OnJoinConferenceRejected>(Sent),
    Row<JoinMeetingInvitation, &I::OnJoinMeetingInvitation>(Received),
    Row<JoinMeetingRejected, &I::OnJoinMeetingRejected>(Received),
    Row<JoinMeetingRequest, &I::OnJoinMeetingRequest>(Defined),
    Row<LeaveConference, &I::OnLeaveConference>(Received),
    Row<LeftConferenceConfirmation, &I::OnLeftConferenceConfirmation>(Sent),
    Row<MissedCallMessage, &I::OnMissedCallMessage>(Sent),
    Row<NewCallNotification, &I::OnNewCallNotification>(Received),
    Row<OnlineStatusUpdate, &I::OnOnlineStatusUpdate>(Received),
    Row<PhoneCallbackResponse, &I::OnPhoneCallbackResponse>(Defined),
    Row<PhoneLineIsBusy, &I::OnPhoneLineIsBusy>(Defined),
    Row<QueueStatus, &I::OnQueueStatus>(Received),
    Row<RefreshOnlineStatus, &I::OnRefreshOnlineStatus>(Sent),
    Row<RetransmitFileRequest, &I::OnRetransmitFileRequest>(Defined),
    Row<ReturnToClientRejected, &I::OnReturnToClientRejected>(Received),
    Row<ReturnToClientRequest, &I::OnReturnToClientRequest>(Sent),
    Row<StartMeetingRejected, &I::OnStartMeetingRejected>(Received),
    Row<StartMeetingRequest, &I::OnStartMeetingRequest>(Defined),
    Row<SwitchCallRejected, &I::OnSwitchCallRejected>(Received),
    Row<SwitchCallRequest, &I::OnSwitchCallRequest>(Defined),
    Row<TimeoutExpired, &I::OnTimeoutExpired>(Received),
    Row<TransferCallRejected, &I::OnTransferCallRejected>(Received),
    Row<TransferCallRequest, &I::OnTransferCallRequest>(Sent),
    Row<TransmitFile, &I::OnTransmitFile>(Defined),
    Row<TransferToMailBox, &I::OnTransferToMailBox>(Received),
    Row<UserDataUpdateResponse, &I::OnUserDataUpdateResponse>(Received),
    Row<UserDataUpdateRequest, &I::OnUserDataUpdateRequest>(Sent),
};

// Checks that the row at index i has the id i + 1: index 0 must hold id 1 and index 70 id 71. A
// row left out in the middle shifts the later ones and fails in the loop.
constexpr bool RowsFollowIds() {
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        if (kTypes[i].id != i + 1) {
            return false;
        }
    }
    // The loop alone would accept a table that lacks its last rows; the count catches that.
    return std::size(kTypes) == ZQKLastMessageId;
}
// A misplaced, missing or surplus row stops the build, so FindMessageType needs no check of its
// own at run time.
static_assert(RowsFollowIds(), "the message table holds ids 1 to 71 in order");

}  // namespace

// The span refers to a constant table that lives as long as the program. Position i holds id i +
// 1.
std::span<const ZQKMessageType> MessageTypes() {
    return kTypes;
}

// Returns the row for an id, or nullptr for an id outside the table: 71 gives the last row, 72
// gives nullptr. Zero has to be refused before the subtraction, where an unsigned 0 - 1 would wrap
// to 4294967295. The pointer refers to the constant table, so the caller must not free it.
const ZQKMessageType* FindMessageType(std::uint32_t id) {
    if (id == 0 || id > ZQKLastMessageId) {
        return nullptr;
    }
    return &kTypes[id - 1];
}

}  // namespace qsp
