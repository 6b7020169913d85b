#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/Map.h"
#include "ctl/SOCKET_INFO.h"

namespace ctl {

class TPSocket;
class TPTunnel;

// The process's tunnels by TCP port. A tunnel is made at the first Connect or
// Listen on its port and lives until the process ends.
//
// Lock order: the roster's section, then a tunnel's job queue. The section is
// never held while the processor calls an owner's handler.
class TPTunnelRoster {
public:
    // The process's roster.
    static TPTunnelRoster& Instance();

    TPTunnelRoster();
    TPTunnelRoster(const TPTunnelRoster&) = delete;
    TPTunnelRoster& operator=(const TPTunnelRoster&) = delete;
    // Stops every tunnel's processor.
    virtual ~TPTunnelRoster();

    // Starts the socket's client on the tunnel of `tunnelPort`; the outcome
    // comes as the owner's OnConnect.
    std::int32_t Connect(SOCKET_INFO& description, TPSocket& socket);
    // Makes the socket the listener of channel `port` of the tunnel of
    // `tunnelPort`; throws ctl::NetworkException when it cannot.
    void Listen(SOCKET_INFO& description, TPSocket& socket);
    // The listener of the channel, or none.
    TPSocket* FindListener(std::uint16_t tunnelPort, std::uint16_t channel);
    void RemoveListener(std::uint16_t tunnelPort, std::uint16_t channel);

    // Guards the tunnels and their listeners; the processor holds it while it
    // claims a listener, so that the listener cannot go in between.
    CriticalSection& Section() { return section_; }

private:
    // The tunnel of the port, made and started when there is none; called
    // under the section. `created` tells whether it is new.
    TPTunnel* Tunnel(std::uint16_t port, bool& created);

    CriticalSection section_;
    Map<std::uint16_t, TPTunnel*> tunnels_;
};

}  // namespace ctl
