#pragma once

#include "ctl/Exception.h"

namespace ctl {

// Errors of the socket layer and the tunnels.
class NetworkException : public Exception {
public:
    // Message numbers of the overlapped sockets and tunnels; the socket error goes
    // into SystemMessageNumber.
    enum Error : std::int32_t {
        CannotCreateChannel = 1,
        CannotBind = 2,
        CannotListen = 3,
        SendTimeout = 4,
        ReceiveTimeout = 5,
        CannotQueryReadable = 6,
        TunnelNotOpen = 8,
        SystemError = 12,
    };

    // Failures of the window-notified sockets; these carry the socket error in
    // MessageNumber (0 for NotCreated) and leave SystemMessageNumber 0.
    enum SocketError {
        CannotCreateSocket,
        CannotConnect,
        SocketNotCreated,
        CannotBindSocket,
        CannotListenOnSocket,
        CannotAccept,
        ReceiveFailed,
        SendFailed,
    };

    using Exception::Exception;
    NetworkException(const char* message, std::int32_t messageNumber, std::int32_t type, const char* systemMessage,
                     std::int32_t systemMessageNumber);

    // Type 4 errors with their fixed texts.
    static NetworkException Make(Error error, std::int32_t systemError = 0);
    static NetworkException Make(SocketError error, std::int32_t socketError);
};

}  // namespace ctl
