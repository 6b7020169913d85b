/*
 * Gives the message handlers of ZQKInterface their default bodies, which ignore the connection,
 * destroy the message and return 0. The dispatch functions in ZQKMessageTable.cpp decode a frame
 * into its message class and then call one of these members through a pointer, passing ownership
 * of the message along. An interface that handles only some messages can therefore leave the rest
 * to the bodies here. The message headers are needed although no field is touched, because
 * destroying a unique_ptr needs the complete class.
 */
#include "corvex/servers/zqk/ZQKInterface.h"

#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/MailAndFileMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"

namespace qsp {

// Each default handler lets its message go: the unique_ptr deletes it.
#define ZQK_DEFAULT_HANDLER(Class)                                                   \
    int ZQKInterface::On##Class(ZQKConnection&, std::unique_ptr<Class>) { return 0; }

// This line becomes int ZQKInterface::OnAcceptCall(ZQKConnection&, std::unique_ptr<AcceptCall>) {
// return 0; }. The name given must be both the message class and the part of the handler's name
// after On. Order carries no meaning in this list: TransferToMailBox stands before TransmitFile
// here and after it in the message table, where a row's position is its id. A new message needs
// its handler declared in ZQKInterface, a line here and a row at its id in the table, which takes
// the handler's address.
ZQK_DEFAULT_HANDLER(AcceptCall)
ZQK_DEFAULT_HANDLER(AcceptCallRejected)
ZQK_DEFAULT_HANDLER(AgentLoginConfirmation)
ZQK_DEFAULT_HANDLER(AgentLoginRejected)
ZQK_DEFAULT_HANDLER(AgentLoginRequest)
ZQK_DEFAULT_HANDLER(AgentLogoffConfirmation)
ZQK_DEFAULT_HANDLER(AgentLogoffRequest)
ZQK_DEFAULT_HANDLER(AreYouAlive)
ZQK_DEFAULT_HANDLER(CallAgentRejected)
ZQK_DEFAULT_HANDLER(CallAgentRequest)
ZQK_DEFAULT_HANDLER(CancelMeetingInvitation)
ZQK_DEFAULT_HANDLER(ChangeStatusConfirmation)
ZQK_DEFAULT_HANDLER(ChangeStatusRejected)
ZQK_DEFAULT_HANDLER(ChangeStatusRequest)
ZQK_DEFAULT_HANDLER(ClientRegistrationConfirmation)
ZQK_DEFAULT_HANDLER(ClientRegistrationRejected)
ZQK_DEFAULT_HANDLER(ClientRegistrationRequest)
ZQK_DEFAULT_HANDLER(ConferenceRoster)
ZQK_DEFAULT_HANDLER(ConferenceWrapupConfirmation)
ZQK_DEFAULT_HANDLER(ConferenceWrapupRequest)
ZQK_DEFAULT_HANDLER(ContactAgentRejected)
ZQK_DEFAULT_HANDLER(ContactAgentRequest)
ZQK_DEFAULT_HANDLER(DiscardMessage)
ZQK_DEFAULT_HANDLER(Disconnect)
ZQK_DEFAULT_HANDLER(DisconnectAgent)
ZQK_DEFAULT_HANDLER(DispatcherLoginConfirmation)
ZQK_DEFAULT_HANDLER(DispatcherLoginRejected)
ZQK_DEFAULT_HANDLER(DispatcherLoginRequest)
ZQK_DEFAULT_HANDLER(DispatcherLogoffConfirmation)
ZQK_DEFAULT_HANDLER(DispatcherLogoffRequest)
ZQK_DEFAULT_HANDLER(DispatcherResponse)
ZQK_DEFAULT_HANDLER(EMailResponse)
ZQK_DEFAULT_HANDLER(FaxResponse)
ZQK_DEFAULT_HANDLER(HangUpRequest)
ZQK_DEFAULT_HANDLER(HoldOnRejected)
ZQK_DEFAULT_HANDLER(HoldOnRequest)
ZQK_DEFAULT_HANDLER(IAmAlive)
ZQK_DEFAULT_HANDLER(InitSessionRequest)
ZQK_DEFAULT_HANDLER(InitSessionResponse)
ZQK_DEFAULT_HANDLER(InConferenceConfirmation)
ZQK_DEFAULT_HANDLER(InviteInConferenceConfirmation)
ZQK_DEFAULT_HANDLER(InviteInConferenceRejected)
ZQK_DEFAULT_HANDLER(InviteInConferenceRequest)
ZQK_DEFAULT_HANDLER(JoinConference)
ZQK_DEFAULT_HANDLER(JoinConferenceRejected)
ZQK_DEFAULT_HANDLER(JoinMeetingInvitation)
ZQK_DEFAULT_HANDLER(JoinMeetingRejected)
ZQK_DEFAULT_HANDLER(JoinMeetingRequest)
ZQK_DEFAULT_HANDLER(LeaveConference)
ZQK_DEFAULT_HANDLER(LeftConferenceConfirmation)
ZQK_DEFAULT_HANDLER(MissedCallMessage)
ZQK_DEFAULT_HANDLER(NewCallNotification)
ZQK_DEFAULT_HANDLER(OnlineStatusUpdate)
ZQK_DEFAULT_HANDLER(PhoneCallbackResponse)
ZQK_DEFAULT_HANDLER(PhoneLineIsBusy)
ZQK_DEFAULT_HANDLER(QueueStatus)
ZQK_DEFAULT_HANDLER(RefreshOnlineStatus)
ZQK_DEFAULT_HANDLER(RetransmitFileRequest)
ZQK_DEFAULT_HANDLER(ReturnToClientRejected)
ZQK_DEFAULT_HANDLER(ReturnToClientRequest)
ZQK_DEFAULT_HANDLER(StartMeetingRejected)
ZQK_DEFAULT_HANDLER(StartMeetingRequest)
ZQK_DEFAULT_HANDLER(SwitchCallRejected)
ZQK_DEFAULT_HANDLER(SwitchCallRequest)
ZQK_DEFAULT_HANDLER(TimeoutExpired)
ZQK_DEFAULT_HANDLER(TransferCallRejected)
ZQK_DEFAULT_HANDLER(TransferCallRequest)
ZQK_DEFAULT_HANDLER(TransferToMailBox)
ZQK_DEFAULT_HANDLER(TransmitFile)
ZQK_DEFAULT_HANDLER(UserDataUpdateResponse)
ZQK_DEFAULT_HANDLER(UserDataUpdateRequest)

#undef ZQK_DEFAULT_HANDLER

}  // namespace qsp
