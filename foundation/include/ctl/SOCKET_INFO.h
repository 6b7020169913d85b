#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {

// The part of a socket description that every socket kind shares.
class NetworkAPIData {
public:
    virtual ~NetworkAPIData() = default;

    std::int32_t accepted = 0;  // 1 on the description Accept makes for an accepted connection
};

// The socket description a user fills on its stack and hands to Connect or
// Listen; the channel keeps a copy of its own.
class SOCKET_INFO : public NetworkAPIData {
public:
    // Socket kinds.
    enum Kind : std::int32_t { WindowNotified = 1, Overlapped = 2, TunnelChannel = 3 };

    // Port to connect to or listen on; the peer's port on an accepted
    // connection; the channel number inside a tunnel.
    std::uint16_t port = 0;
    // Dotted IPv4 text; empty means 127.0.0.1 to connect and any address to listen.
    String address;
    // When not empty, Connect resolves it into address first.
    String hostName;
    std::int32_t family = 0;      // 2 IPv4
    std::int32_t socketType = 0;  // 1 stream, 2 datagram
    std::int32_t protocol = 0;    // 6 TCP, 17 UDP
    std::int32_t kind = 0;
    // Written by Connect, Listen and Accept: the local port (0 when unknown).
    std::uint16_t localPort = 0;
    // The module instance of a window-notified socket's hidden window.
    void* instance = nullptr;
    // Tunnel channels: the TCP port that carries the tunnel.
    std::uint16_t tunnelPort = 0;
};

}  // namespace ctl
