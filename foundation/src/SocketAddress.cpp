/*
 * Translates between a SOCKET_INFO and the IPv4 address structures the socket calls take. The
 * listening and connecting paths build a sockaddr_in from the description, while the accepting
 * path builds a new description from the peer's address. Ports are converted to network byte order
 * on the way out and back on the way in.
 */
#include "SocketAddress.h"

#include <arpa/inet.h>

#include "ctl/Network.h"
#include "ctl/SocketError.h"

namespace ctl::detail {

std::uint16_t LocalPort(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // A socket of another family counts as having no port, since its address would not fit this
    // structure.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
        return 0;
    return ntohs(local.sin_port);
}

sockaddr_in PrepareListening(int fd, const SOCKET_INFO& description)
{
    if (description.socketType == SOCK_STREAM) {
        // A live listener on the port still makes binding fail.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in local{};
    local.sin_family = static_cast<sa_family_t>(description.family);
    local.sin_port = htons(description.port);
    local.sin_addr.s_addr = description.address.empty() ? htonl(INADDR_ANY) : InetAddr(description.address);
    return local;
}

std::int32_t ConnectTarget(SOCKET_INFO& description, std::uint16_t port, sockaddr_in& target)
{
    target = sockaddr_in{};
    target.sin_family = static_cast<sa_family_t>(description.family ? description.family : AF_INET);
    target.sin_port = htons(port);
    // A host name takes precedence over the address. Failing here, before the address is looked
    // at, keeps an unresolved name from reaching the loopback default below.
    if (!description.hostName.empty() && !ResolveHostAddress(description.hostName, description.address))
        return WSAHOST_NOT_FOUND;
    target.sin_addr.s_addr = description.address.empty() ? htonl(INADDR_LOOPBACK) : InetAddr(description.address);
    return 0;
}

std::unique_ptr<SOCKET_INFO> AcceptedDescription(const sockaddr_in& peer, std::int32_t kind)
{
    auto info = std::make_unique<SOCKET_INFO>();
    info->accepted = 1;
    // This is the remote end's port; the caller fills in the local one.
    info->port = ntohs(peer.sin_port);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    info->address = text;
    info->family = peer.sin_family;
    info->socketType = SOCK_STREAM;
    info->protocol = IPPROTO_TCP;
    info->kind = kind;
    return info;
}

}  // namespace ctl::detail
