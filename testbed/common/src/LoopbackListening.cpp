#include "testbed/common/LoopbackListening.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testbed {

std::uint16_t FreeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

ctl::SOCKET_INFO LoopbackListening(std::uint16_t tunnelChannel)
{
    ctl::SOCKET_INFO description;
    description.family = 2;
    description.socketType = 1;
    description.protocol = 6;
    description.address = "127.0.0.1";
    if (tunnelChannel > 0) {
        description.kind = ctl::SOCKET_INFO::TunnelChannel;
        description.port = tunnelChannel;
        description.tunnelPort = FreeLoopbackPort();
    } else {
        description.kind = ctl::SOCKET_INFO::Overlapped;
    }
    return description;
}

}  // namespace testbed
