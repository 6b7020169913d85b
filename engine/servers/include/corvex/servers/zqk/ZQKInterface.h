/*
 * Gives a process one overridable entry point per ZQK message class, plus the hook that puts
 * finished frames on a socket. A decoded message reaches `Dispatch` as a generic `ZQKMessage`,
 * goes to the handler of its concrete class, and the handler's int travels back to whoever called
 * `Dispatch`. The handlers have default bodies, so an implementation overrides just the messages
 * it cares about, while `SendRaw` is pure and has to be supplied before the class can be
 * instantiated. The interface holds no data: what belongs to one peer lives in the `ZQKConnection`
 * passed to each call.
 */
#pragma once

#include <memory>

namespace qsp {

// Passed to the handlers by non-const reference, so a handler can change the connection, for
// example by calling `SetCodecs`. The order of steps matters there: frames in both directions are
// ciphered from that call on, so a reply the peer has to read in plain must be sent before the
// codecs are installed.
class ZQKConnection;
// `SendRaw` takes this by reference, so the name alone is enough here. An implementation has to
// include the full definition to reach `data` and `size`.
class ZQKMessage;

// Incomplete types suffice for the `std::unique_ptr` parameters in the declarations below, which
// keeps the layout tables and their templates out of files that only need the interface. A source
// file that defines or calls a handler needs the full class of that message, because destroying
// the pointer deletes the object. The names run alphabetically, which is not quite the order of
// the handlers.
class AcceptCall;
class AcceptCallRejected;
class AgentLoginConfirmation;
class AgentLoginRejected;
class AgentLoginRequest;
class AgentLogoffConfirmation;
class AgentLogoffRequest;
class AreYouAlive;
class CallAgentRejected;
class CallAgentRequest;
class CancelMeetingInvitation;
class ChangeStatusConfirmation;
class ChangeStatusRejected;
class ChangeStatusRequest;
class ClientRegistrationConfirmation;
class ClientRegistrationRejected;
class ClientRegistrationRequest;
class ConferenceRoster;
class ConferenceWrapupConfirmation;
class ConferenceWrapupRequest;
class ContactAgentRejected;
class ContactAgentRequest;
class DiscardMessage;
class Disconnect;
class DisconnectAgent;
class DispatcherLoginConfirmation;
class DispatcherLoginRejected;
class DispatcherLoginRequest;
class DispatcherLogoffConfirmation;
class DispatcherLogoffRequest;
class DispatcherResponse;
class EMailResponse;
class FaxResponse;
class HangUpRequest;
class HoldOnRejected;
class HoldOnRequest;
class IAmAlive;
class InConferenceConfirmation;
class InitSessionRequest;
class InitSessionResponse;
class InviteInConferenceConfirmation;
class InviteInConferenceRejected;
class InviteInConferenceRequest;
class JoinConference;
class JoinConferenceRejected;
class JoinMeetingInvitation;
class JoinMeetingRejected;
class JoinMeetingRequest;
class LeaveConference;
class LeftConferenceConfirmation;
class MissedCallMessage;
class NewCallNotification;
class OnlineStatusUpdate;
class PhoneCallbackResponse;
class PhoneLineIsBusy;
class QueueStatus;
class RefreshOnlineStatus;
class RetransmitFileRequest;
class ReturnToClientRejected;
class ReturnToClientRequest;
class StartMeetingRejected;
class StartMeetingRequest;
class SwitchCallRejected;
class SwitchCallRequest;
class TimeoutExpired;
class TransferCallRejected;
class TransferCallRequest;
class TransferToMailBox;
class TransmitFile;
class UserDataUpdateRequest;
class UserDataUpdateResponse;

// What the process does with decoded ZQK messages and how it writes frames to
// a connection's socket. One handler per message class, in id order except
// that the handler of id 69 comes before that of id 68; each
// takes ownership of its message, and its result goes back unchanged to the
// caller of `Dispatch`. A handler that is not overridden drops the message and
// returns 0, which is what happens to every message the engine only sends or
// only defines.
class ZQKInterface {
public:
    // Virtual so that an implementation deleted through a `ZQKInterface` pointer runs its own
    // destructor.
    virtual ~ZQKInterface() = default;

    // The message arrives by value in a `std::unique_ptr` and is destroyed with it unless the
    // handler moves it elsewhere, for example to finish the work later. The connection is a plain
    // reference: holding on to the message does not keep the connection alive. An override must
    // repeat the signature exactly; marking it `override` lets the compiler catch a mismatch,
    // which would otherwise leave the default body in the slot and drop the message silently.
    virtual int OnAcceptCall(ZQKConnection& connection, std::unique_ptr<AcceptCall> message);
    virtual int OnAcceptCallRejected(ZQKConnection& connection, std::unique_ptr<AcceptCallRejected> message);
    virtual int OnAgentLoginConfirmation(ZQKConnection& connection, std::unique_ptr<AgentLoginConfirmation> message);
    virtual int OnAgentLoginRejected(ZQKConnection& connection, std::unique_ptr<AgentLoginRejected> message);
    // Request, confirmation and rejection are separate classes with separate handlers, and nothing
    // here pairs them. Overriding one leaves the others at their defaults, and matching an answer
    // to its request is up to the implementation.
    virtual int OnAgentLoginRequest(ZQKConnection& connection, std::unique_ptr<AgentLoginRequest> message);
    virtual int OnAgentLogoffConfirmation(ZQKConnection& connection, std::unique_ptr<AgentLogoffConfirmation> message);
    virtual int OnAgentLogoffRequest(ZQKConnection& connection, std::unique_ptr<AgentLogoffRequest> message);
    // The default body sends nothing back, so a process that has to answer this message must
    // override the handler and send the reply itself.
    virtual int OnAreYouAlive(ZQKConnection& connection, std::unique_ptr<AreYouAlive> message);
    virtual int OnCallAgentRejected(ZQKConnection& connection, std::unique_ptr<CallAgentRejected> message);
    virtual int OnCallAgentRequest(ZQKConnection& connection, std::unique_ptr<CallAgentRequest> message);
    virtual int OnCancelMeetingInvitation(ZQKConnection& connection, std::unique_ptr<CancelMeetingInvitation> message);
    virtual int OnChangeStatusConfirmation(ZQKConnection& connection,
                                           std::unique_ptr<ChangeStatusConfirmation> message);
    virtual int OnChangeStatusRejected(ZQKConnection& connection, std::unique_ptr<ChangeStatusRejected> message);
    virtual int OnChangeStatusRequest(ZQKConnection& connection, std::unique_ptr<ChangeStatusRequest> message);
    virtual int OnClientRegistrationConfirmation(ZQKConnection& connection,
                                                 std::unique_ptr<ClientRegistrationConfirmation> message);
    virtual int OnClientRegistrationRejected(ZQKConnection& connection,
                                             std::unique_ptr<ClientRegistrationRejected> message);
    virtual int OnClientRegistrationRequest(ZQKConnection& connection,
                                            std::unique_ptr<ClientRegistrationRequest> message);
    // A layout message does not report fields its frame failed to cover: `DecodeFields` ignores
    // the result of the walker. A handler should therefore read a default value as possibly
    // absent. Lists are all or nothing: with a count of 5 and bytes for only 2 whole entries, the
    // 2 already read are removed and the list arrives empty.
    virtual int OnConferenceRoster(ZQKConnection& connection, std::unique_ptr<ConferenceRoster> message);
    virtual int OnConferenceWrapupConfirmation(ZQKConnection& connection,
                                               std::unique_ptr<ConferenceWrapupConfirmation> message);
    virtual int OnConferenceWrapupRequest(ZQKConnection& connection, std::unique_ptr<ConferenceWrapupRequest> message);
    virtual int OnContactAgentRejected(ZQKConnection& connection, std::unique_ptr<ContactAgentRejected> message);
    virtual int OnContactAgentRequest(ZQKConnection& connection, std::unique_ptr<ContactAgentRequest> message);
    // Handles the message class `DiscardMessage`; it is not a sink for unhandled messages, which
    // end in the default body of their own handler.
    virtual int OnDiscardMessage(ZQKConnection& connection, std::unique_ptr<DiscardMessage> message);
    // Runs for a received `Disconnect` message, not for a broken socket; a socket failure while
    // writing shows as a 0 from `SendRaw`.
    virtual int OnDisconnect(ZQKConnection& connection, std::unique_ptr<Disconnect> message);
    virtual int OnDisconnectAgent(ZQKConnection& connection, std::unique_ptr<DisconnectAgent> message);
    virtual int OnDispatcherLoginConfirmation(ZQKConnection& connection,
                                              std::unique_ptr<DispatcherLoginConfirmation> message);
    virtual int OnDispatcherLoginRejected(ZQKConnection& connection, std::unique_ptr<DispatcherLoginRejected> message);
    virtual int OnDispatcherLoginRequest(ZQKConnection& connection, std::unique_ptr<DispatcherLoginRequest> message);
    virtual int OnDispatcherLogoffConfirmation(ZQKConnection& connection,
                                               std::unique_ptr<DispatcherLogoffConfirmation> message);
    virtual int OnDispatcherLogoffRequest(ZQKConnection& connection, std::unique_ptr<DispatcherLogoffRequest> message);
    virtual int OnDispatcherResponse(ZQKConnection& connection, std::unique_ptr<DispatcherResponse> message);
    virtual int OnEMailResponse(ZQKConnection& connection, std::unique_ptr<EMailResponse> message);
    virtual int OnFaxResponse(ZQKConnection& connection, std::unique_ptr<FaxResponse> message);
    virtual int OnHangUpRequest(ZQKConnection& connection, std::unique_ptr<HangUpRequest> message);
    virtual int OnHoldOnRejected(ZQKConnection& connection, std::unique_ptr<HoldOnRejected> message);
    virtual int OnHoldOnRequest(ZQKConnection& connection, std::unique_ptr<HoldOnRequest> message);
    virtual int OnIAmAlive(ZQKConnection& connection, std::unique_ptr<IAmAlive> message);
    // The two session handlers stand before `OnInConferenceConfirmation`, unlike in the
    // alphabetical declarations above. Sorting them would change the order of the virtual
    // functions.
    virtual int OnInitSessionRequest(ZQKConnection& connection, std::unique_ptr<InitSessionRequest> message);
    virtual int OnInitSessionResponse(ZQKConnection& connection, std::unique_ptr<InitSessionResponse> message);
    virtual int OnInConferenceConfirmation(ZQKConnection& connection,
                                           std::unique_ptr<InConferenceConfirmation> message);
    virtual int OnInviteInConferenceConfirmation(ZQKConnection& connection,
                                                 std::unique_ptr<InviteInConferenceConfirmation> message);
    virtual int OnInviteInConferenceRejected(ZQKConnection& connection,
                                             std::unique_ptr<InviteInConferenceRejected> message);
    virtual int OnInviteInConferenceRequest(ZQKConnection& connection,
                                            std::unique_ptr<InviteInConferenceRequest> message);
    virtual int OnJoinConference(ZQKConnection& connection, std::unique_ptr<JoinConference> message);
    virtual int OnJoinConferenceRejected(ZQKConnection& connection, std::unique_ptr<JoinConferenceRejected> message);
    virtual int OnJoinMeetingInvitation(ZQKConnection& connection, std::unique_ptr<JoinMeetingInvitation> message);
    virtual int OnJoinMeetingRejected(ZQKConnection& connection, std::unique_ptr<JoinMeetingRejected> message);
    virtual int OnJoinMeetingRequest(ZQKConnection& connection, std::unique_ptr<JoinMeetingRequest> message);
    virtual int OnLeaveConference(ZQKConnection& connection, std::unique_ptr<LeaveConference> message);
    virtual int OnLeftConferenceConfirmation(ZQKConnection& connection,
                                             std::unique_ptr<LeftConferenceConfirmation> message);
    virtual int OnMissedCallMessage(ZQKConnection& connection, std::unique_ptr<MissedCallMessage> message);
    virtual int OnNewCallNotification(ZQKConnection& connection, std::unique_ptr<NewCallNotification> message);
    virtual int OnOnlineStatusUpdate(ZQKConnection& connection, std::unique_ptr<OnlineStatusUpdate> message);
    virtual int OnPhoneCallbackResponse(ZQKConnection& connection, std::unique_ptr<PhoneCallbackResponse> message);
    virtual int OnPhoneLineIsBusy(ZQKConnection& connection, std::unique_ptr<PhoneLineIsBusy> message);
    virtual int OnQueueStatus(ZQKConnection& connection, std::unique_ptr<QueueStatus> message);
    virtual int OnRefreshOnlineStatus(ZQKConnection& connection, std::unique_ptr<RefreshOnlineStatus> message);
    virtual int OnRetransmitFileRequest(ZQKConnection& connection, std::unique_ptr<RetransmitFileRequest> message);
    virtual int OnReturnToClientRejected(ZQKConnection& connection, std::unique_ptr<ReturnToClientRejected> message);
    virtual int OnReturnToClientRequest(ZQKConnection& connection, std::unique_ptr<ReturnToClientRequest> message);
    virtual int OnStartMeetingRejected(ZQKConnection& connection, std::unique_ptr<StartMeetingRejected> message);
    virtual int OnStartMeetingRequest(ZQKConnection& connection, std::unique_ptr<StartMeetingRequest> message);
    virtual int OnSwitchCallRejected(ZQKConnection& connection, std::unique_ptr<SwitchCallRejected> message);
    virtual int OnSwitchCallRequest(ZQKConnection& connection, std::unique_ptr<SwitchCallRequest> message);
    virtual int OnTimeoutExpired(ZQKConnection& connection, std::unique_ptr<TimeoutExpired> message);
    virtual int OnTransferCallRejected(ZQKConnection& connection, std::unique_ptr<TransferCallRejected> message);
    virtual int OnTransferCallRequest(ZQKConnection& connection, std::unique_ptr<TransferCallRequest> message);
    virtual int OnTransferToMailBox(ZQKConnection& connection, std::unique_ptr<TransferToMailBox> message);
    // A layout message decodes from its own buffer, so an object kept beyond the call holds the
    // frame bytes as well as the decoded fields. Changing a field does not touch those bytes;
    // `Encode` clears the buffer and rebuilds the frame from the fields.
    virtual int OnTransmitFile(ZQKConnection& connection, std::unique_ptr<TransmitFile> message);
    // Response comes before request here, so take care not to swap the pair when tidying.
    virtual int OnUserDataUpdateResponse(ZQKConnection& connection, std::unique_ptr<UserDataUpdateResponse> message);
    // The last of 71 handlers, with `SendRaw` and `Reserved` behind it. On common ABIs virtual
    // functions take their slots in declaration order, so one more handler placed here or earlier
    // moves `SendRaw` from the 72nd function after the destructor to the 73rd, and everything
    // compiled against this class has to be rebuilt together.
    virtual int OnUserDataUpdateRequest(ZQKConnection& connection, std::unique_ptr<UserDataUpdateRequest> message);

    // Writes the message's `size` bytes from `data` to the connection's socket;
    // returns the count written, 0 when the socket failed.
    virtual int SendRaw(ZQKConnection& connection, const ZQKMessage& message) = 0;

    // Kept for the slot layout of the interface; nothing calls it.
    virtual int Reserved() { return 0; }
};

}  // namespace qsp
