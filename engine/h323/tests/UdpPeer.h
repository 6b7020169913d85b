#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/h323peer/RtpPorts.h"

namespace h323::testing {

// A plain POSIX UDP socket on a loopback address, standing for the far end of
// an RTP session: it sends exactly the datagrams a test gives and receives what
// the session sends.
class UdpPeer {
public:
    // Bound to the host (any 127.x.y.z works on Linux) and port (0: any free port).
    explicit UdpPeer(const char* host = "127.0.0.1", std::uint16_t port = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = Address(host, port);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~UdpPeer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    static sockaddr_in Address(const char* host, std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &address.sin_addr);
        return address;
    }

    bool Valid() const { return fd_ >= 0; }
    std::uint16_t Port() const
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    bool SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes, const char* host = "127.0.0.1") const
    {
        const sockaddr_in target = Address(host, port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target) == static_cast<ssize_t>(bytes.size());
    }
    // Blocks until a datagram arrives.
    // flags MSG_DONTWAIT: an empty answer when nothing waits.
    std::vector<std::uint8_t> Receive(int flags = 0) const
    {
        std::vector<std::uint8_t> bytes(65536);
        const ssize_t got = ::recv(fd_, bytes.data(), bytes.size(), flags);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }
    int Handle() const { return fd_; }

    // True when both ports of the pair can be bound on the loopback address now.
    static bool PairFree(std::uint16_t dataPort) { return testbed::RtpPairFree(dataPort); }

    // Four pairs of RTP ports reserved for this process (see ReserveRtpPorts).
    static std::uint16_t FreeBase() { return testbed::ReserveRtpPorts(); }

private:
    int fd_ = -1;
};

}  // namespace h323::testing
