#pragma once

// Clients of plain blocking sockets for the doubles' own tests: they speak
// just enough of each protocol to be answered.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/Message.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "testbed/common/Patience.h"

namespace testbed::test {

// A client connection of plain blocking sockets.
class Client {
public:
    explicit Client(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { Leave(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const void* bytes, std::size_t length)
    {
        return ::send(fd_, bytes, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    }
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }
    // What arrives first (up to 64 KiB): empty when the peer closed.
    std::string Receive()
    {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, PatienceMsInt) != 1)
            return {};
        return ReceiveNow();
    }
    // Whether bytes (or the end) can be read at once.
    bool Readable()
    {
        pollfd ready{fd_, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    std::string ReceiveNow()
    {
        char area[65536];
        const ssize_t got = ::recv(fd_, area, sizeof area, 0);
        return got > 0 ? std::string(area, static_cast<std::size_t>(got)) : std::string();
    }
    // Everything until the peer closes.
    std::string ReceiveAll()
    {
        std::string all;
        for (std::string part = Receive(); !part.empty(); part = Receive())
            all += part;
        return all;
    }
    // Reads until the peer closes; true when it did.
    bool AwaitEnd()
    {
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, PatienceMsInt) != 1)
                return false;
            char area[4096];
            const ssize_t got = ::recv(fd_, area, sizeof area, 0);
            if (got <= 0)
                return true;
        }
    }
    void Leave()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The first words to a gatekeeper or a media server: InitialConnectRQ.
inline std::string InitialConnect()
{
    auto request = protocol::InitialConnectRequest();
    request->Seal(nullptr);
    return std::string(reinterpret_cast<const char*>(request->data), request->size);
}

// The first words to a queue server: InitSessionRequest.
inline std::string InitSession()
{
    qsp::InitSessionRequest request;
    request.ProvidersSupported = 1;
    ctl::SecurityCodec::ExportExchangeKey(request.PublicKey);
    request.Encode();
    return std::string(reinterpret_cast<const char*>(request.data), request.size);
}

}  // namespace testbed::test
