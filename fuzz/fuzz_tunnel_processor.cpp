// The accept and open path of a tunnel server, driven over real loopback
// connections: whoever reaches the tunnel's port decides what its processor
// reads. Each input is a few connections, each a length byte and that many
// bytes sent at once (length 0: a connection that stays silent). Each verdict
// is checked as the connection's peer sees it:
// - exactly one open request for the listening channel: the accepted reply,
//   then a plain stream to the listener's channel (which echoes);
// - one open request for another channel: the refusing reply, then the end;
// - anything else: the end, with no byte.
// Silent connections stay open until the input is done; beyond the pending
// limit the server closes the oldest, which is all they may see.
// No file is made: everything lives in sockets of the process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ctl/Event.h"
#include "ctl/NetworkChannel.h"
#include "ctl/SOCKET_INFO.h"
#include "ctl/TPMessage.h"
#include "ctl/TPProcessor.h"
#include "testbed/common/Patience.h"

namespace {

constexpr std::uint16_t ListeningChannel = 2;
constexpr std::size_t MostConnections = 6;
// How long a verdict of the echoing peer may take: the tests' patience, far
// above what it takes on a loaded machine.
constexpr int VerdictWaitMs = testbed::PatienceMsInt;

// A connection the listener took: it echoes what it receives and closes when
// the peer does.
class EchoChannel : public ctl::NetworkChannel {
public:
    ~EchoChannel() override { Close(); }
    void OnReceive(std::int32_t) override
    {
        unsigned char area[256];
        for (std::int32_t got; (got = Receive(area, sizeof area, &io_)) > 0;)
            for (std::int32_t sent = 0, moved = 0; sent < got; sent += moved)
                if ((moved = Send(area + sent, static_cast<std::uint32_t>(got - sent), &io_)) <= 0)
                    return;
    }
    void OnClose(std::int32_t) override { Close(); }

private:
    ctl::Event io_{false, true};
};

// The listener of the tunnel's one channel; the fuzzing thread deletes what it
// accepted once each input is done.
class Listener : public ctl::NetworkChannel {
public:
    ~Listener() override { Close(); }
    void OnAccept(std::int32_t) override
    {
        auto channel = std::make_unique<EchoChannel>();
        if (!Accept(*channel))
            return;
        std::lock_guard<std::mutex> lock(lock_);
        accepted_.push_back(std::move(channel));
    }
    std::vector<std::unique_ptr<EchoChannel>> TakeAccepted()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return std::move(accepted_);
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<EchoChannel>> accepted_;
};

std::uint16_t FreeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

struct Tunnel {
    Tunnel()
    {
        // Small enough that a few silent connections reach it.
        ctl::TPProcessor::SetPendingOpenLimit(2);
        port = FreeLoopbackPort();
        ctl::SOCKET_INFO info;
        info.family = AF_INET;
        info.socketType = SOCK_STREAM;
        info.protocol = IPPROTO_TCP;
        info.kind = ctl::SOCKET_INFO::TunnelChannel;
        info.port = ListeningChannel;
        info.tunnelPort = port;
        listener.Listen(info);
    }
    std::uint16_t port = 0;
    Listener listener;
};

// Waits for the events on the descriptor: true when one came within the
// time. libFuzzer's time-out alarm (SIGALRM, installed without SA_RESTART)
// interrupts whatever call the fuzzing thread is blocked in, so an interrupted
// wait is resumed for the time left, never taken for a verdict.
bool WaitFor(int fd, short events, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, events, 0};
        const int ready = ::poll(&wait, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A plain blocking connection that is reset, not closed, when dropped, so that
// no side keeps its port in TIME_WAIT over thousands of inputs.
class Peer {
public:
    explicit Peer(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            // An interrupted connect goes on in the kernel; its outcome is
            // the socket's error once it is writable.
            int error = errno;
            socklen_t length = sizeof error;
            if (error == EINTR && WaitFor(fd_, POLLOUT, VerdictWaitMs))
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0)
                __builtin_trap();
        }
    }
    ~Peer()
    {
        const linger reset{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Send(const std::uint8_t* bytes, std::size_t length)
    {
        for (std::size_t sent = 0; sent < length;) {
            const ssize_t moved = ::send(fd_, bytes + sent, length - sent, MSG_NOSIGNAL);
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved <= 0)
                __builtin_trap();
            sent += static_cast<std::size_t>(moved);
        }
    }
    // Up to `count` bytes; fewer only when the server ended the connection.
    // A server that neither answers nor ends it in time is a hang.
    std::vector<std::uint8_t> Read(std::size_t count)
    {
        std::vector<std::uint8_t> bytes(count);
        std::size_t have = 0;
        while (have < count) {
            if (!WaitFor(fd_, POLLIN, VerdictWaitMs))
                __builtin_trap();
            const ssize_t got = ::recv(fd_, bytes.data() + have, count - have, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
        return bytes;
    }
    bool Ended() { return Read(1).empty(); }

private:
    int fd_;
};

std::vector<std::uint8_t> Frame(std::uint8_t kind, std::uint16_t channel, std::uint32_t status)
{
    const ctl::TPMessage frame(kind, channel, status);
    return std::vector<std::uint8_t>(frame.data, frame.data + frame.size);
}

void Check(Peer& peer, const std::uint8_t* bytes, std::size_t length)
{
    std::uint16_t channel = 0;
    if (!ctl::TPMessage::ReadOpenRequest(bytes, length, channel)) {
        if (!peer.Ended())
            __builtin_trap();
        return;
    }
    if (channel != ListeningChannel) {
        if (peer.Read(ctl::TPMessage::FrameSize) != Frame(ctl::TPMessage::OpenReply, channel, ctl::TPMessage::NoListener) ||
            !peer.Ended())
            __builtin_trap();
        return;
    }
    if (peer.Read(ctl::TPMessage::FrameSize) != Frame(ctl::TPMessage::OpenReply, channel, ctl::TPMessage::Accepted))
        __builtin_trap();
    static const std::uint8_t ping[] = {'p', 'i', 'n', 'g'};
    peer.Send(ping, sizeof ping);
    if (peer.Read(sizeof ping) != std::vector<std::uint8_t>(ping, ping + sizeof ping))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Tunnel* const tunnel = new Tunnel;  // lives as long as the process
    std::vector<std::unique_ptr<Peer>> peers;
    for (std::size_t at = 0; at < size && peers.size() < MostConnections;) {
        const std::size_t length = data[at] < size - at - 1 ? data[at] : size - at - 1;
        const std::uint8_t* const bytes = data + at + 1;
        at += 1 + length;
        peers.push_back(std::make_unique<Peer>(tunnel->port));
        if (length == 0)
            continue;
        peers.back()->Send(bytes, length);
        Check(*peers.back(), bytes, length);
    }
    peers.clear();
    // Each channel closes and waits for its handlers on the way out.
    tunnel->listener.TakeAccepted().clear();
    return 0;
}
