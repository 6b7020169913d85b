/*
 * Gives tests one end of a TCP connection on 127.0.0.1. An object owns its descriptor, with -1 for
 * none: a move hands it over and the destructor closes it. Listen and Connect turn a failed system
 * call into an invalid object, while Accept yields a separate peer with a descriptor of its own.
 * Write and Read loop because a stream socket may transfer less than asked.
 */
#include "SocketPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace h323::testing {

namespace {

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

SocketPeer& SocketPeer::operator=(SocketPeer&& other) noexcept
{
    // Without this check a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

SocketPeer::~SocketPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SocketPeer SocketPeer::Listen(std::uint16_t port, int backlog)
{
    SocketPeer peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(port);
    // A failed socket call leaves -1, on which bind fails too, so this check covers both.
    if (::bind(peer.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(peer.fd_, backlog) != 0)
        return SocketPeer();
    return peer;
}

SocketPeer SocketPeer::Connect(std::uint16_t port)
{
    SocketPeer peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(port);
    if (::connect(peer.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return SocketPeer();
    return peer;
}

SocketPeer SocketPeer::StartConnect(std::uint16_t port)
{
    // The connect result is ignored because a non-blocking connect normally reports that it is
    // still in progress.
    SocketPeer peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_in address = Loopback(port);
    ::connect(peer.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return peer;
}

std::uint16_t SocketPeer::FreePort()
{
    // The temporary listener closes its socket only after Port() has read the number.
    return Listen(0).Port();
}

std::uint16_t SocketPeer::Port() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

SocketPeer SocketPeer::Accept() const
{
    return SocketPeer(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

void SocketPeer::Write(const std::vector<std::uint8_t>& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        done += static_cast<std::size_t>(sent);
    }
}

std::vector<std::uint8_t> SocketPeer::Read(std::size_t n) const
{
    std::vector<std::uint8_t> bytes(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::recv(fd_, bytes.data() + done, n - done, 0);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // Cut to what arrived, so the size shows a connection that ended early.
    bytes.resize(done);
    return bytes;
}

}  // namespace h323::testing
