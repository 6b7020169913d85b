#pragma once

#include <cstdint>

#include "ctl/NetworkChannel.h"

namespace ctl {

class TPSocketJobQueue;

// The TCP listener of a tunnel, on the tunnel's port. Each connection it takes
// waits in a temporary channel until the processor has read its open request.
class TPTunnelListener : public NetworkChannel {
public:
    TPTunnelListener(TPSocketJobQueue& queue, std::uint16_t tunnelPort);
    ~TPTunnelListener() override;

    // Listens on the TCP port of the description as a plain socket; failures
    // throw ctl::NetworkException.
    void Start(SOCKET_INFO& description);

    void OnAccept(std::int32_t error) override;

private:
    TPSocketJobQueue& queue_;
    std::uint16_t tunnelPort_;
};

// Holds a connection that the tunnel's TCP listener took until its open
// request has been handled; it belongs to the tunnel's processor.
class TPTempChannel : public NetworkChannel {
public:
    explicit TPTempChannel(TPSocketJobQueue& queue) : jobQueue(&queue) {}
    ~TPTempChannel() override { Close(); }

    TPSocketJobQueue* jobQueue;
};

}  // namespace ctl
