#pragma once

#include <memory>

namespace qsp {

class ZQKConnection;
class ZQKMessage;

class AgentLoginConfirmation;
class AgentLoginRejected;
class AgentLoginRequest;
class AgentLogoffConfirmation;
class AgentLogoffRequest;
class AreYouAlive;
class ChangeStatusConfirmation;
class ChangeStatusRejected;
class ChangeStatusRequest;
class ClientRegistrationConfirmation;
class ClientRegistrationRejected;
class ClientRegistrationRequest;
class Disconnect;
class DisconnectAgent;
class DispatcherLoginConfirmation;
class DispatcherLoginRejected;
class DispatcherLoginRequest;
class DispatcherLogoffConfirmation;
class DispatcherLogoffRequest;
class DispatcherResponse;
class IAmAlive;
class InitSessionRequest;
class InitSessionResponse;
class OnlineStatusUpdate;
class QueueStatus;
class RefreshOnlineStatus;
class UserDataUpdateRequest;
class UserDataUpdateResponse;

// What the process does with decoded ZQK messages and how it writes frames to
// a connection's socket. One handler per message class, in id order; each
// takes ownership of its message, and its result goes back unchanged to the
// caller of `Dispatch`. A handler that is not overridden drops the message and
// returns 0, which is what happens to every message the engine only sends or
// only defines.
class ZQKInterface {
public:
    virtual ~ZQKInterface() = default;

    virtual int OnAgentLoginConfirmation(ZQKConnection& connection, std::unique_ptr<AgentLoginConfirmation> message);
    virtual int OnAgentLoginRejected(ZQKConnection& connection, std::unique_ptr<AgentLoginRejected> message);
    virtual int OnAgentLoginRequest(ZQKConnection& connection, std::unique_ptr<AgentLoginRequest> message);
    virtual int OnAgentLogoffConfirmation(ZQKConnection& connection, std::unique_ptr<AgentLogoffConfirmation> message);
    virtual int OnAgentLogoffRequest(ZQKConnection& connection, std::unique_ptr<AgentLogoffRequest> message);
    virtual int OnAreYouAlive(ZQKConnection& connection, std::unique_ptr<AreYouAlive> message);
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
    virtual int OnIAmAlive(ZQKConnection& connection, std::unique_ptr<IAmAlive> message);
    virtual int OnInitSessionRequest(ZQKConnection& connection, std::unique_ptr<InitSessionRequest> message);
    virtual int OnInitSessionResponse(ZQKConnection& connection, std::unique_ptr<InitSessionResponse> message);
    virtual int OnOnlineStatusUpdate(ZQKConnection& connection, std::unique_ptr<OnlineStatusUpdate> message);
    virtual int OnQueueStatus(ZQKConnection& connection, std::unique_ptr<QueueStatus> message);
    virtual int OnRefreshOnlineStatus(ZQKConnection& connection, std::unique_ptr<RefreshOnlineStatus> message);
    virtual int OnUserDataUpdateResponse(ZQKConnection& connection, std::unique_ptr<UserDataUpdateResponse> message);
    virtual int OnUserDataUpdateRequest(ZQKConnection& connection, std::unique_ptr<UserDataUpdateRequest> message);

    // Writes the message's `size` bytes from `data` to the connection's socket;
    // returns the count written, 0 when the socket failed.
    virtual int SendRaw(ZQKConnection& connection, const ZQKMessage& message) = 0;

    // Kept for the slot layout of the interface; nothing calls it.
    virtual int Reserved() { return 0; }
};

}  // namespace qsp
