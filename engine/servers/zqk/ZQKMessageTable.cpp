/*
 * Maps each message id to its name, direction and the functions that build and dispatch its class.
 * A received frame starts as a generic message; the row's dispatch function moves it into the
 * concrete class, decodes it and passes it to the matching ZQKInterface handler. The table is a
 * compile-time constant whose row position is the id minus one, which a static assertion enforces
 * and the lookup by id relies on. Ids without a built class keep their row but have no functions.
 */
#include "zqk/ZQKMessageTable.h"

#include <utility>

#include "zqk/SessionMessages.h"
#include "zqk/StatusMessages.h"
#include "zqk/ZQKInterface.h"

namespace qsp {

namespace {

// Instantiated once per built message class, which gives all of them the same plain function
// signature for the table. The handler is called through a pointer to a virtual member, so an
// override in the derived interface is the one that runs.
template <class M, int (ZQKInterface::*Handler)(ZQKConnection&, std::unique_ptr<M>)>
int DispatchAs(ZQKInterface& handlers, ZQKConnection& connection, std::unique_ptr<ZQKMessage> generic) {
    auto message = std::make_unique<M>();
    // The frame has to move in before Decode, which reads the fields from the message's own
    // buffer.
    message->TakeOver(*generic);
    // The generic message is finished once its frame is taken, so it is released before decoding
    // and does not live on while the handler runs.
    generic.reset();
    message->Decode();
    // Ownership passes to the handler here; the message must not be touched afterwards.
    return (handlers.*Handler)(connection, std::move(message));
}

// Gives a default-constructed message of the class, owned by the caller through the base type.
template <class M>
std::unique_ptr<ZQKMessage> Create() {
    return std::make_unique<M>();
}

// Id and name come from the class itself, so a row cannot disagree with what Encode and Dump use.
// Pairing a class with the handler of another one does not compile, because DispatchAs accepts
// only a handler taking that very class.
template <class M, auto Handler>
constexpr ZQKMessageType Row(ZQKDirection direction) {
    return {M::Id, M::Name, direction, &DispatchAs<M, Handler>, &Create<M>};
}

// An id whose message class is not part of the build yet.
constexpr ZQKMessageType Unbuilt(std::uint16_t id, const char* name, ZQKDirection direction) {
    // Both function pointers are null, so a caller has to test them before use; finding a row does
    // not mean its message can be dispatched or created.
    return {id, name, direction, nullptr, nullptr};
}

using enum ZQKDirection;
using I = ZQKInterface;

// One row per id. A message class joins the codec with its class (Id, Name,
// Fields and members, on ZQKLayoutMessage), its handler in ZQKInterface and
// its Row here in place of the Unbuilt one.

constexpr ZQKMessageType kTypes[] = {
    Unbuilt(1, "AcceptCall", Sent),
    Unbuilt(2, "AcceptCallRejected", Received),
    Row<AgentLoginConfirmation, &I::OnAgentLoginConfirmation>(Received),
    Row<AgentLoginRejected, &I::OnAgentLoginRejected>(Received),
    Row<AgentLoginRequest, &I::OnAgentLoginRequest>(Sent),
    Row<AgentLogoffConfirmation, &I::OnAgentLogoffConfirmation>(Received),
    Row<AgentLogoffRequest, &I::OnAgentLogoffRequest>(Sent),
    Row<AreYouAlive, &I::OnAreYouAlive>(Received),
    Unbuilt(9, "CallAgentRejected", Received),
    Unbuilt(10, "CallAgentRequest", Sent),
    Unbuilt(11, "CancelMeetingInvitation", Received),
    Row<ChangeStatusConfirmation, &I::OnChangeStatusConfirmation>(Received),
    Row<ChangeStatusRejected, &I::OnChangeStatusRejected>(Received),
    Row<ChangeStatusRequest, &I::OnChangeStatusRequest>(Sent),
    Row<ClientRegistrationConfirmation, &I::OnClientRegistrationConfirmation>(Received),
    Row<ClientRegistrationRejected, &I::OnClientRegistrationRejected>(Received),
    Row<ClientRegistrationRequest, &I::OnClientRegistrationRequest>(Defined),
    Unbuilt(18, "ConferenceRoster", Received),
    Unbuilt(19, "ConferenceWrapupConfirmation", Sent),
    Unbuilt(20, "ConferenceWrapupRequest", Received),
    Unbuilt(21, "ContactAgentRejected", Received),
    Unbuilt(22, "ContactAgentRequest", Defined),
    Unbuilt(23, "DiscardMessage", Defined),
    Row<Disconnect, &I::OnDisconnect>(Defined),
    Row<DisconnectAgent, &I::OnDisconnectAgent>(Defined),
    Row<DispatcherLoginConfirmation, &I::OnDispatcherLoginConfirmation>(Defined),
    Row<DispatcherLoginRejected, &I::OnDispatcherLoginRejected>(Defined),
    Row<DispatcherLoginRequest, &I::OnDispatcherLoginRequest>(Defined),
    Row<DispatcherLogoffConfirmation, &I::OnDispatcherLogoffConfirmation>(Defined),
    Row<DispatcherLogoffRequest, &I::OnDispatcherLogoffRequest>(Defined),
    Row<DispatcherResponse, &I::OnDispatcherResponse>(Defined),
    Unbuilt(32, "EMailResponse", Defined),
    Unbuilt(33, "FaxResponse", Defined),
    Unbuilt(34, "HangUpRequest", Sent),
    Unbuilt(35, "HoldOnRejected", Received),
    Unbuilt(36, "HoldOnRequest", Sent),
    Row<IAmAlive, &I::OnIAmAlive>(Sent),
    Row<InitSessionRequest, &I::OnInitSessionRequest>(Sent),
    Row<InitSessionResponse, &I::OnInitSessionResponse>(Received),
    Unbuilt(40, "InConferenceConfirmation", Sent),
    Unbuilt(41, "InviteInConferenceConfirmation", Received),
    Unbuilt(42, "InviteInConferenceRejected", Received),
    Unbuilt(43, "InviteInConferenceRequest", Defined),
    Unbuilt(44, "JoinConference", Received),
    Unbuilt(45, "JoinConferenceRejected", Sent),
    Unbuilt(46, "JoinMeetingInvitation", Received),
    Unbuilt(47, "JoinMeetingRejected", Received),
    Unbuilt(48, "JoinMeetingRequest", Defined),
    Unbuilt(49, "LeaveConference", Received),
    Unbuilt(50, "LeftConferenceConfirmation", Sent),
    Unbuilt(51, "MissedCallMessage", Sent),
    Unbuilt(52, "NewCallNotification", Received),
    Row<OnlineStatusUpdate, &I::OnOnlineStatusUpdate>(Received),
    Unbuilt(54, "PhoneCallbackResponse", Defined),
    Unbuilt(55, "PhoneLineIsBusy", Defined),
    Row<QueueStatus, &I::OnQueueStatus>(Received),
    Row<RefreshOnlineStatus, &I::OnRefreshOnlineStatus>(Sent),
    Unbuilt(58, "RetransmitFileRequest", Defined),
    Unbuilt(59, "ReturnToClientRejected", Received),
    Unbuilt(60, "ReturnToClientRequest", Sent),
    Unbuilt(61, "StartMeetingRejected", Received),
    Unbuilt(62, "StartMeetingRequest", Defined),
    Unbuilt(63, "SwitchCallRejected", Received),
    Unbuilt(64, "SwitchCallRequest", Defined),
    Unbuilt(65, "TimeoutExpired", Received),
    Unbuilt(66, "TransferCallRejected", Received),
    Unbuilt(67, "TransferCallRequest", Sent),
    Unbuilt(68, "TransmitFile", Defined),
    Unbuilt(69, "TransferToMailBox", Received),
    Row<UserDataUpdateResponse, &I::OnUserDataUpdateResponse>(Received),
    Row<UserDataUpdateRequest, &I::OnUserDataUpdateRequest>(Sent),
};

// Row i must hold id i + 1: Disconnect, for instance, has id 24 and sits at index 23. A swapped,
// repeated or missing id fails in the loop, and rows missing from or added to the end fail the
// final count.
constexpr bool RowsFollowIds() {
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        if (kTypes[i].id != i + 1) {
            return false;
        }
    }
    return std::size(kTypes) == ZQKLastMessageId;
}
// Adding or moving a row out of order stops the build here, instead of making FindMessageType
// return the row of a different message.
static_assert(RowsFollowIds(), "the message table holds ids 1 to 71 in order");

}  // namespace

// The span views static storage, so it stays valid for the whole run and includes the rows without
// functions.
std::span<const ZQKMessageType> MessageTypes() {
    return kTypes;
}

// Takes a wider integer than the u16 ids of the table, so large values are rejected rather than
// truncated into a valid id. The result points into the table and is not to be freed.
const ZQKMessageType* FindMessageType(std::uint32_t id) {
    // Zero needs its own test, since id - 1 would wrap around to a huge index. Id 1 gives row 0,
    // 71 gives row 70, and 72 gives null.
    if (id == 0 || id > ZQKLastMessageId) {
        return nullptr;
    }
    return &kTypes[id - 1];
}

}  // namespace qsp
