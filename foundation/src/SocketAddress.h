#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>

#include "ctl/SOCKET_INFO.h"

// Address work shared by the two socket kinds.
namespace ctl::detail {

// The system's own limit rather than the historic 5: a burst of connections
// would otherwise wait out SYN retransmissions of a second and more.
constexpr int ListenBacklog = SOMAXCONN;

// The bound port of the socket; 0 when it cannot be learned.
std::uint16_t LocalPort(int fd);

// Where a listening socket binds: the description's port on its address, or
// on every address when none is given. Stream sockets may bind a port whose old
// connections still linger.
sockaddr_in PrepareListening(int fd, const SOCKET_INFO& description);

// Where to connect: the port given, on the address (127.0.0.1 when empty),
// after resolving the host name into it when one is given. A name that does not
// resolve gives its error rather than the loopback address.
std::int32_t ConnectTarget(SOCKET_INFO& description, std::uint16_t port, sockaddr_in& target);

// The description of an accepted connection.
std::unique_ptr<SOCKET_INFO> AcceptedDescription(const sockaddr_in& peer, std::int32_t kind);

}  // namespace ctl::detail
