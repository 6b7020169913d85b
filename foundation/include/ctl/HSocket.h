#pragma once

#include <cstdint>

#include "ctl/NetworkAPI.h"
#include "ctl/SocketReadiness.h"

namespace ctl {

// A socket whose events arrive as messages to the process's hidden socket
// window (ctl::SocketWnd), so its channel's handlers run on the thread that owns
// that window, inside its message loop. Transfers never wait: what cannot move
// at once returns 0. Failures throw ctl::NetworkException with the socket error
// in MessageNumber. Such sockets are made, served and deleted on the window's
// thread; the window's thread must pump messages while any exists. A handler
// that throws is reported through the report centre and its connection shut
// down in both directions; the socket is closed when its owner deletes it.
class HSocket : public NetworkAPI {
public:
    enum State { Closed = 0, Listening = 1, Connected = 2 };

    HSocket() = default;
    // Closes the handle; events still queued for it are dropped.
    ~HSocket() override;

    std::int32_t Connect(SOCKET_INFO& description) override;
    void Shutdown(int how) override;
    // Nothing: the socket is closed when it is deleted.
    void Close() override;
    void Listen(SOCKET_INFO& description) override;
    bool Accept(NetworkChannel& channel) override;
    using NetworkAPI::Receive;
    using NetworkAPI::Send;
    std::int32_t Receive(void* bytes, std::uint32_t length, Event* event) override;
    std::int32_t ReceiveFrom(void* bytes, std::uint32_t length, Event* event, sockaddr_in* peer) override;
    std::int32_t Send(const void* bytes, std::uint32_t length, Event* event) override;
    std::int32_t SendTo(const void* bytes, std::uint32_t length, Event* event, const sockaddr_in* peer) override;

    int handle = -1;
    State state = Closed;
    SocketReadiness readiness;

private:
    void Release();

    bool registered_ = false;  // known to the socket window
};

}  // namespace ctl
