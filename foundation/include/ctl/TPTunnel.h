#pragma once

#include <cstdint>
#include <memory>

#include "ctl/Event.h"
#include "ctl/Map.h"
#include "ctl/SOCKET_INFO.h"
#include "ctl/TPSocketJobQueue.h"
#include "ctl/TPTunnelListener.h"

namespace ctl {

class TPSocket;

// One TCP port that carries logical channels: the listeners by channel number,
// the TCP listener (from the first listener on), and the processor thread that
// runs the open exchanges of the port's connections.
class TPTunnel {
public:
    explicit TPTunnel(std::uint16_t port);
    TPTunnel(const TPTunnel&) = delete;
    TPTunnel& operator=(const TPTunnel&) = delete;
    // Stops the TCP listener and the processor, and waits for the processor.
    virtual ~TPTunnel();

    // Starts the processor thread; false when it could not be started.
    bool StartProcessor();
    // Makes the socket the listener of the description's channel (`port`),
    // listening on the tunnel's TCP port first when nobody does yet, on the
    // description's address, or the loopback address when it names none. Throws
    // ctl::NetworkException: 8 when the processor does not run, the listening
    // errors of the TCP port, and 2 with 10048 for a channel already taken.
    // Called under the roster's section.
    void AddListener(SOCKET_INFO& description, TPSocket& socket);

    // The listening channels; guarded by the roster's section.
    Map<std::uint16_t, TPSocket*> listeners;
    std::unique_ptr<TPTunnelListener> tcpListener;
    TPSocketJobQueue jobQueue;
    Event stopEvent{false, false};
    Event stoppedEvent{false, false};
    bool open = false;
    const std::uint16_t port;
    // The port the TCP listener is bound to.
    std::uint16_t localPort = 0;
};

}  // namespace ctl
