#include "ctl/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "ctl/Network.h"
#include "ctl/NetworkChannel.h"
#include "ctl/NetworkException.h"
#include "ctl/SocketError.h"
#include "ctl/SocketRoster.h"
#include "Guarded.h"
#include "SocketAddress.h"

namespace ctl {

std::atomic<std::uint32_t> Socket::s_transferTimeoutMs{30000};

using detail::ListenBacklog;
using detail::LocalPort;

namespace {

std::int32_t LastSocketError()
{
    return SocketErrorFromErrno(errno);
}

int OpenSocket(const SOCKET_INFO& description)
{
    return ::socket(description.family, description.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    description.protocol);
}

// Accepting fails with these while the process or the system has no
// descriptor (or memory) to spare; the waiting connection stays waiting.
bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

constexpr std::uint32_t FirstAcceptPauseMs = 10;
constexpr std::uint32_t LongestAcceptPauseMs = 1000;

// Waits until the socket can take more bytes; false when the time ran out.
bool WaitWritable(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true;  // let the send itself report what is wrong
    }
}

}  // namespace

Socket::~Socket()
{
    Close();
}

void Socket::SetTransferTimeout(std::uint32_t milliseconds)
{
    s_transferTimeoutMs = milliseconds;
}

std::int32_t Socket::Connect(SOCKET_INFO& description)
{
    Close();
    std::int32_t failure = 0;
    handle = OpenSocket(description);
    if (handle < 0)
        failure = LastSocketError();
    state = Connected;

    // Tunnel channels connect to the tunnel's carrier port.
    sockaddr_in target{};
    if (!failure)
        failure = detail::ConnectTarget(
            description, description.kind == SOCKET_INFO::TunnelChannel ? description.tunnelPort : description.port,
            target);

    if (owner)
        owner->description = std::make_unique<SOCKET_INFO>(description);

    if (!failure && ::connect(handle, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
        errno != EINPROGRESS && errno != EAGAIN)
        failure = LastSocketError();
    readiness.SetDatagram(description.socketType == SOCK_DGRAM);
    if (failure)
        readiness.FailConnect(failure);
    else
        readiness.Start(SocketReadiness::Mode::Connecting);

    // Read before the socket is watched: from then on a handler on the watch
    // thread may close it.
    const std::uint16_t localPort = handle >= 0 ? LocalPort(handle) : 0;
    if (!owner || !SocketRoster::Instance().Register(*owner)) {
        // Nobody can watch the socket: report the failure here and now.
        if (handle >= 0)
            ::close(handle);
        handle = -1;
        state = Closed;
        readiness.Start(SocketReadiness::Mode::Idle);
        if (!failure)
            failure = WSAENOBUFS;
        if (owner && !owner->connectReported) {
            owner->connectReported = true;
            OnConnect(failure);
        }
        return failure;
    }
    description.localPort = localPort;
    return failure;
}

void Socket::Listen(SOCKET_INFO& description)
{
    Close();
    handle = OpenSocket(description);
    if (handle < 0)
        throw NetworkException::Make(NetworkException::CannotCreateChannel, LastSocketError());
    const bool stream = description.socketType == SOCK_STREAM;
    const sockaddr_in local = detail::PrepareListening(handle, description);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw NetworkException::Make(NetworkException::CannotBind, LastSocketError());
    if (stream && ::listen(handle, ListenBacklog) != 0)
        throw NetworkException::Make(NetworkException::CannotListen, LastSocketError());
    state = stream ? Listening : Connected;
    readiness.SetDatagram(!stream);
    readiness.Start(stream ? SocketReadiness::Mode::Listening : SocketReadiness::Mode::Datagram);
    description.localPort = LocalPort(handle);
    if (owner)
        owner->description = std::make_unique<SOCKET_INFO>(description);
    if (!owner || !SocketRoster::Instance().Register(*owner))
        throw NetworkException::Make(NetworkException::CannotCreateChannel, WSAENOBUFS);
}

int Socket::TakeConnection(sockaddr_in& peer)
{
    socklen_t length = sizeof peer;
    const int fd = handle >= 0 ? ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length,
                                           SOCK_NONBLOCK | SOCK_CLOEXEC)
                               : -1;
    const int error = errno;
    if (fd < 0 && handle >= 0 && OutOfDescriptors(error)) {
        // The connection stays waiting and the listener readable: reporting it
        // again at once would only spin.
        const std::uint32_t last = acceptPauseMs_.load();
        const std::uint32_t pause = last == 0 ? FirstAcceptPauseMs : std::min(last * 2, LongestAcceptPauseMs);
        acceptPauseMs_ = pause;
        readiness.DeferAccept(pause);
        if (last == 0)
            detail::Publish(Report(Report::ErrorType,
                                   "The process is out of descriptors: accepting connections pauses until some "
                                   "are free.",
                                   NetworkException::SystemError, nullptr, SocketErrorFromErrno(error)));
    } else {
        acceptPauseMs_ = 0;
        // Further connections are reported again once this one has been taken.
        readiness.RearmAccept();
    }
    Rewatch();
    return fd;
}

bool Socket::Accept(NetworkChannel& channel)
{
    auto accepted = std::make_unique<Socket>();
    accepted->state = Connected;
    accepted->owner = &channel;
    sockaddr_in peer{};
    const int fd = TakeConnection(peer);

    channel.socket.reset();
    channel.description.reset();
    if (fd < 0)
        return false;
    accepted->handle = fd;
    accepted->readiness.Start(SocketReadiness::Mode::Connected);

    auto info = detail::AcceptedDescription(peer, SOCKET_INFO::Overlapped);
    info->localPort = LocalPort(fd);
    channel.description = std::move(info);
    channel.socket = std::move(accepted);
    if (!SocketRoster::Instance().Register(channel)) {
        channel.socket.reset();
        channel.description.reset();
        return false;
    }
    return true;
}

std::int32_t Socket::Receive(void* bytes, std::uint32_t length, Event* event)
{
    return TakeWaiting(bytes, length, event != nullptr, nullptr, nullptr);
}

std::int32_t Socket::ReceiveFrom(void* bytes, std::uint32_t length, Event* event, sockaddr_in* peer)
{
    if (!peer)
        return 0;
    return TakeWaiting(bytes, length, event != nullptr, peer, nullptr);
}

std::int32_t Socket::Drain(void* bytes, std::uint32_t length, sockaddr_in* peer, bool& again)
{
    return TakeWaiting(bytes, length, true, peer, &again);
}

std::int32_t Socket::TakeWaiting(void* bytes, std::uint32_t length, bool taking, sockaddr_in* peer, bool* again)
{
    if (again)
        *again = false;
    if (handle < 0)
        throw NetworkException::Make(NetworkException::CannotQueryReadable, WSAENOTSOCK);
    if (!taking || length == 0 || !bytes) {
        // Nothing to take: only whether the socket can be asked at all.
        int waiting = 0;
        if (::ioctl(handle, FIONREAD, &waiting) != 0)
            throw NetworkException::Make(NetworkException::CannotQueryReadable, LastSocketError());
        if (taking)
            Rearm();
        return 0;
    }
    std::int32_t received = 0;
    // Inside the handlers of one dispatch, a stream that came back short a
    // moment ago is known to be empty; whatever arrived since is reported again
    // because reading is re-armed below.
    if (!drained_.exchange(false)) {
        socklen_t peerLength = sizeof(sockaddr_in);
        // An empty datagram is taken too, so that it is not reported for ever.
        const ssize_t got = ::recvfrom(handle, bytes, length, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(peer),
                                       peer ? &peerLength : nullptr);
        if (got > 0) {
            received = static_cast<std::int32_t>(got);
            if (received < static_cast<std::int64_t>(length) && inHandlers_.load() && !readiness.IsDatagram())
                drained_ = true;
        } else if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            // Asking for the bytes waiting fails where a receive never could
            // (a listening socket, a closed descriptor): that is the caller's fault.
            int waiting = 0;
            if (::ioctl(handle, FIONREAD, &waiting) != 0)
                throw NetworkException::Make(NetworkException::CannotQueryReadable, LastSocketError());
            // The receive took the socket's pending error; the connect or close
            // event that follows still reports it.
            if (!readiness.IsDatagram())
                readiness.KeepCloseError(SocketErrorFromErrno(error));
        }
    }
    // A datagram taken, or a stream read that filled the buffer, may have left
    // more behind; a draining reader comes back for it.
    if (again)
        *again = received > 0 && (readiness.IsDatagram() || static_cast<std::uint32_t>(received) == length);
    if (!again || !*again)
        Rearm();
    return received;
}

void Socket::Rearm()
{
    // A reader that polls the descriptor itself needs no report.
    if (readiness.ReadsDirectly())
        return;
    // Whatever is still waiting (or the end of the stream) is reported again.
    readiness.RearmRead();
    Rewatch();
}

int Socket::TakeOverReading()
{
    if (handle < 0)
        return -1;
    readiness.TakeOverReading();
    // The watcher stops polling for reads.
    Rewatch();
    return handle;
}

void Socket::EnterHandlers()
{
    drained_ = false;
    inHandlers_ = true;
}

void Socket::LeaveHandlers()
{
    inHandlers_ = false;
    drained_ = false;
}

std::int32_t Socket::Send(const void* bytes, std::uint32_t length, Event* event)
{
    if (!event)
        return 0;
    return Transfer(true, bytes, length, nullptr);
}

std::int32_t Socket::SendTo(const void* bytes, std::uint32_t length, Event* event, const sockaddr_in* peer)
{
    if (!peer || !event)
        return 0;
    return Transfer(false, bytes, length, peer);
}

// Sends without blocking; when the socket's buffer is full, waits for room up
// to the transfer time-out, as an overlapped send would wait for completion.
std::int32_t Socket::Transfer(bool throwOnError, const void* bytes, std::uint32_t length, const sockaddr_in* peer)
{
    if (length == 0 || !bytes)
        return 0;
    if (handle < 0) {
        if (!throwOnError)
            return 0;
        throw NetworkException::Make(NetworkException::SystemError, WSAENOTSOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_transferTimeoutMs.load());
    for (;;) {
        const ssize_t sent = ::sendto(handle, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(peer), peer ? sizeof(sockaddr_in) : 0);
        if (sent >= 0)
            return static_cast<std::int32_t>(sent);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            if (!throwOnError)
                return 0;
            throw NetworkException::Make(NetworkException::SystemError, LastSocketError());
        }
        if (!WaitWritable(handle, deadline))
            throw NetworkException::Make(NetworkException::SendTimeout);
    }
}

void Socket::Shutdown(int how)
{
    if (handle >= 0)
        ::shutdown(handle, how);
}

void Socket::Close()
{
    // The watch thread lets go of the descriptor before it is closed, so that it
    // never reports on a reused descriptor number. This also waits until the
    // watcher has left the owner's handlers, even for a socket closed already:
    // a handler that closed its own socket may still be running while another
    // thread closes the socket again on its way to deleting the channel.
    if (owner)
        SocketRoster::Instance().Unregister(*owner);
    LeaveHandlers();
    if (handle < 0 && state == Closed)
        return;
    readiness.Start(SocketReadiness::Mode::Idle);
    // Taken once, so that two threads closing together never close the
    // descriptor twice (the second time perhaps someone else's, reused).
    const int fd = handle.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    state = Closed;
}

void Socket::Rewatch()
{
    if (owner && owner->socketId != 0)
        SocketRoster::Instance().Wake(owner->socketId);
}

}  // namespace ctl
