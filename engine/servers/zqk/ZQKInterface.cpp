/*
 * Supplies do-nothing handlers for the session and status messages, so that a subclass overrides
 * just the ones it needs. Each takes ownership of its message, ignores the connection and returns
 * 0.
 */
#include "zqk/ZQKInterface.h"

#include "zqk/SessionMessages.h"
#include "zqk/StatusMessages.h"

namespace qsp {

// Each default handler lets its message go: the unique_ptr deletes it.
#define ZQK_DEFAULT_HANDLER(Class)                                                   \
    int ZQKInterface::On##Class(ZQKConnection&, std::unique_ptr<Class>) { return 0; }

// Expands to ZQKInterface::OnAgentLoginConfirmation, so the message class and the handler declared
// in the header must share the name. The class must also be complete here, because destroying the
// unique_ptr parameter deletes the message; the two message headers are included for that.
ZQK_DEFAULT_HANDLER(AgentLoginConfirmation)
ZQK_DEFAULT_HANDLER(AgentLoginRejected)
ZQK_DEFAULT_HANDLER(AgentLoginRequest)
ZQK_DEFAULT_HANDLER(AgentLogoffConfirmation)
ZQK_DEFAULT_HANDLER(AgentLogoffRequest)
ZQK_DEFAULT_HANDLER(AreYouAlive)
ZQK_DEFAULT_HANDLER(ChangeStatusConfirmation)
ZQK_DEFAULT_HANDLER(ChangeStatusRejected)
ZQK_DEFAULT_HANDLER(ChangeStatusRequest)
ZQK_DEFAULT_HANDLER(ClientRegistrationConfirmation)
ZQK_DEFAULT_HANDLER(ClientRegistrationRejected)
ZQK_DEFAULT_HANDLER(ClientRegistrationRequest)
ZQK_DEFAULT_HANDLER(Disconnect)
ZQK_DEFAULT_HANDLER(DisconnectAgent)
ZQK_DEFAULT_HANDLER(DispatcherLoginConfirmation)
ZQK_DEFAULT_HANDLER(DispatcherLoginRejected)
ZQK_DEFAULT_HANDLER(DispatcherLoginRequest)
ZQK_DEFAULT_HANDLER(DispatcherLogoffConfirmation)
ZQK_DEFAULT_HANDLER(DispatcherLogoffRequest)
ZQK_DEFAULT_HANDLER(DispatcherResponse)
ZQK_DEFAULT_HANDLER(IAmAlive)
ZQK_DEFAULT_HANDLER(InitSessionRequest)
ZQK_DEFAULT_HANDLER(InitSessionResponse)
ZQK_DEFAULT_HANDLER(OnlineStatusUpdate)
ZQK_DEFAULT_HANDLER(QueueStatus)
ZQK_DEFAULT_HANDLER(RefreshOnlineStatus)
ZQK_DEFAULT_HANDLER(UserDataUpdateResponse)
ZQK_DEFAULT_HANDLER(UserDataUpdateRequest)

#undef ZQK_DEFAULT_HANDLER

}  // namespace qsp
