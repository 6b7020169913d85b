#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "ctl/SOCKET_INFO.h"

// A plain blocking TCP socket bound to a free loopback port, listening or not
// (a port held without listening refuses connections), for the socket tests.
struct PlainSocket {
    explicit PlainSocket(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening)
            ::listen(fd, 16);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~PlainSocket() { ::close(fd); }
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;

    int fd = -1;
    sockaddr_in address{};
    std::uint16_t port = 0;
};

// A TCP description for a loopback port.
inline ctl::SOCKET_INFO LoopbackTcp(std::uint16_t port, std::int32_t kind)
{
    ctl::SOCKET_INFO info;
    info.family = AF_INET;
    info.socketType = SOCK_STREAM;
    info.protocol = IPPROTO_TCP;
    info.kind = kind;
    info.port = port;
    info.address = "127.0.0.1";
    return info;
}
