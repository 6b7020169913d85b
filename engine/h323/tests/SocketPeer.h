#pragma once

#include <cstdint>
#include <vector>

namespace h323::testing {

// A plain POSIX TCP socket on the loopback address, standing for the peer of
// the stack's transports: the tests control exactly which bytes go out when.
class SocketPeer {
public:
    SocketPeer() = default;
    explicit SocketPeer(int fd) : fd_(fd) {}
    SocketPeer(SocketPeer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SocketPeer& operator=(SocketPeer&& other) noexcept;
    ~SocketPeer();

    // A listener on 127.0.0.1 (port 0: any free port) with the given backlog;
    // invalid when the port is taken.
    static SocketPeer Listen(std::uint16_t port, int backlog = 5);
    // A blocking connection to 127.0.0.1:port; invalid when refused.
    static SocketPeer Connect(std::uint16_t port);
    // Starts a non-blocking connection and returns at once.
    static SocketPeer StartConnect(std::uint16_t port);
    // A port that nothing listens on (bound once, then released).
    static std::uint16_t FreePort();

    bool Valid() const { return fd_ >= 0; }
    std::uint16_t Port() const;
    SocketPeer Accept() const;
    void Write(const std::vector<std::uint8_t>& bytes) const;
    // Exactly n bytes; fewer when the connection ends first.
    std::vector<std::uint8_t> Read(std::size_t n) const;

private:
    int fd_ = -1;
};

}  // namespace h323::testing
