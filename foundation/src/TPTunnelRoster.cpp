/*
 * Keeps one tunnel per port for the whole process and leads sockets to it. Connect and Listen make
 * the tunnel on first use; a client then starts on the tunnel's job queue, while a listener is
 * entered under its channel number. The section guards both the map of tunnels and the lookups in
 * their listeners.
 */
#include "ctl/TPTunnelRoster.h"

#include <memory>

#include "ctl/NetworkChannel.h"
#include "ctl/SocketError.h"
#include "ctl/SocketRoster.h"
#include "ctl/TPSocket.h"
#include "ctl/TPTunnel.h"

namespace ctl {

TPTunnelRoster& TPTunnelRoster::Instance()
{
    static TPTunnelRoster roster;
    return roster;
}

TPTunnelRoster::TPTunnelRoster()
{
    // The tunnels' sockets are watched until the tunnels stop: the socket
    // roster is made first, so that it is destroyed after this one.
    SocketRoster::Instance();
}

TPTunnelRoster::~TPTunnelRoster()
{
    Map<std::uint16_t, TPTunnel*> tunnels;
    {
        ScopedLock<CriticalSection> lock(section_);
        tunnels = tunnels_;
        tunnels_.RemoveAll();
    }
    // A stopping processor may still need the section.
    for (auto& entry : tunnels)
        delete entry.second;
}

// The caller holds the section. A tunnel whose processor did not start is returned as well:
// Connect tests for it, and AddListener throws.
TPTunnel* TPTunnelRoster::Tunnel(std::uint16_t port, bool& created)
{
    TPTunnel* tunnel = nullptr;
    created = false;
    if (tunnels_.Find(port, tunnel))
        return tunnel;
    auto made = std::make_unique<TPTunnel>(port);
    made->StartProcessor();
    tunnel = made.release();
    tunnels_.Put(port, tunnel);
    created = true;
    return tunnel;
}

std::int32_t TPTunnelRoster::Connect(SOCKET_INFO& description, TPSocket& socket)
{
    TPTunnel* tunnel = nullptr;
    {
        ScopedLock<CriticalSection> lock(section_);
        bool created = false;
        tunnel = Tunnel(description.tunnelPort, created);
        if (!tunnel->open)
            tunnel = nullptr;
    }
    if (!tunnel) {
        // Nobody would run the open exchange: fail now rather than never.
        if (socket.owner) {
            socket.owner->description = std::make_unique<SOCKET_INFO>(description);
            if (!socket.owner->connectReported) {
                // Set before the handler runs, so that the owner is told of a failed connect once.
                socket.owner->connectReported = true;
                // Calls the base handler by name, because TPSocket::OnConnect drops results for a
                // socket that is neither Open nor Connecting.
                socket.NetworkAPI::OnConnect(WSAENOBUFS);
            }
        }
        return WSAENOBUFS;
    }
    return socket.StartClient(description, tunnel->jobQueue);
}

void TPTunnelRoster::Listen(SOCKET_INFO& description, TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(section_);
    bool created = false;
    TPTunnel* tunnel = Tunnel(description.tunnelPort, created);
    try {
        tunnel->AddListener(description, socket);
    } catch (...) {
        // Only a tunnel made by this call is taken down again; an older one may be serving other
        // sockets.
        if (created) {
            tunnels_.Remove(description.tunnelPort);
            delete tunnel;
        }
        throw;
    }
    // Joined only after AddListener succeeded, so a refused listener is never enlisted in the
    // queue.
    socket.Join(tunnel->jobQueue, false);
    socket.BecomeListener(description.tunnelPort, description.port);
    // This is the port the tunnel's TCP listener got, not the channel number in description.port.
    description.localPort = tunnel->localPort;
    if (socket.owner)
        socket.owner->description = std::make_unique<SOCKET_INFO>(description);
}

// Gives null if the tunnel or the channel is unknown. The section is free again on return, so the
// pointer alone does not keep the listener alive.
TPSocket* TPTunnelRoster::FindListener(std::uint16_t tunnelPort, std::uint16_t channel)
{
    ScopedLock<CriticalSection> lock(section_);
    TPTunnel* tunnel = nullptr;
    TPSocket* listener = nullptr;
    if (tunnels_.Find(tunnelPort, tunnel))
        tunnel->listeners.Find(channel, listener);
    return listener;
}

void TPTunnelRoster::RemoveListener(std::uint16_t tunnelPort, std::uint16_t channel)
{
    ScopedLock<CriticalSection> lock(section_);
    TPTunnel* tunnel = nullptr;
    if (tunnels_.Find(tunnelPort, tunnel))
        tunnel->listeners.Remove(channel);
}

}  // namespace ctl
