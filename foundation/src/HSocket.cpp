/*
 * Runs non-blocking IPv4 sockets whose progress is reported through SocketWnd rather than waited
 * for. Connect, Listen and Accept each create a descriptor, set the readiness mode, then register
 * with SocketWnd and call Select. Receive, and Send when it finds no room, rearm their event and
 * call Select again, so that the next change is reported. Failures of the system calls that set up
 * or move data are thrown as NetworkException, and Release undoes the setup.
 */
#include "ctl/HSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "ctl/Network.h"
#include "ctl/NetworkChannel.h"
#include "ctl/NetworkException.h"
#include "ctl/SocketError.h"
#include "ctl/SocketWnd.h"
#include "SocketAddress.h"

namespace ctl {

namespace {

// Being noreturn, it lets Receive and Send end in a failure without a return value.
[[noreturn]] void Fail(NetworkException::SocketError error, std::int32_t socketError)
{
    throw NetworkException::Make(error, socketError);
}

// Reads errno, so call it right after the failing call, before anything else can overwrite it.
std::int32_t LastSocketError()
{
    return SocketErrorFromErrno(errno);
}

}  // namespace

HSocket::~HSocket()
{
    Release();
}

// Does nothing without a handle, so it may be called repeatedly: Connect and Listen use it to drop
// an earlier socket, the destructor to drop the last one.
void HSocket::Release()
{
    if (handle < 0)
        return;
    // The window forgets the handle before the number can be given out again.
    if (registered_)
        SocketWnd::Instance().Unregister(handle);
    registered_ = false;
    ::close(handle);
    handle = -1;
    state = Closed;
    readiness.Start(SocketReadiness::Mode::Idle);
}

std::int32_t HSocket::Connect(SOCKET_INFO& description)
{
    Release();
    handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0)
        Fail(NetworkException::CannotCreateSocket, LastSocketError());
    state = Connected;

    // A nonzero result from ConnectTarget skips the connect call and is reported in the same way
    // as a failed connect.
    sockaddr_in target{};
    std::int32_t failure = detail::ConnectTarget(description, description.port, target);
    target.sin_family = AF_INET;
    // On a non-blocking socket EINPROGRESS means the connection is still being made, so it is no
    // failure; returning 0 from here does not prove that the peer answered.
    if (!failure && ::connect(handle, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
        errno != EINPROGRESS)
        failure = LastSocketError();
    // The error number is already saved in failure, because the close inside Release may change
    // errno.
    if (failure) {
        Release();
        Fail(NetworkException::CannotConnect, failure);
    }
    readiness.Start(SocketReadiness::Mode::Connecting);
    registered_ = SocketWnd::Instance().Register(*this);
    SocketWnd::Instance().Select(handle);
    if (owner)
        owner->description = std::make_unique<SOCKET_INFO>(description);
    return 0;
}

void HSocket::Listen(SOCKET_INFO& description)
{
    Release();
    handle = ::socket(description.family, description.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      description.protocol);
    if (handle < 0)
        Fail(NetworkException::SocketNotCreated, 0);
    // Only stream sockets go through listen; others can exchange data once bound, hence their
    // Connected state and Datagram mode.
    const bool stream = description.socketType == SOCK_STREAM;
    const sockaddr_in local = detail::PrepareListening(handle, description);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        Fail(NetworkException::CannotBindSocket, LastSocketError());
    if (stream && ::listen(handle, detail::ListenBacklog) != 0)
        Fail(NetworkException::CannotListenOnSocket, LastSocketError());
    state = stream ? Listening : Connected;
    readiness.SetDatagram(!stream);
    readiness.Start(stream ? SocketReadiness::Mode::Listening : SocketReadiness::Mode::Datagram);
    registered_ = SocketWnd::Instance().Register(*this);
    SocketWnd::Instance().Select(handle);
    // Filled in before the copy below, so that the owner's description also holds the port
    // actually bound, including one the system picked.
    description.localPort = detail::LocalPort(handle);
    if (owner)
        owner->description = std::make_unique<SOCKET_INFO>(description);
}

bool HSocket::Accept(NetworkChannel& channel)
{
    // The channel's former socket goes first, so after a failed accept the channel holds neither
    // socket nor description.
    channel.socket.reset();
    channel.description.reset();
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = handle >= 0 ? ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length,
                                           SOCK_NONBLOCK | SOCK_CLOEXEC)
                               : -1;
    // Rearmed before the result is checked, so a failed accept does not stop later connections
    // from being reported.
    readiness.RearmAccept();
    SocketWnd::Instance().Select(handle);
    if (fd < 0)
        Fail(NetworkException::CannotAccept, LastSocketError());

    auto accepted = std::make_unique<HSocket>();
    accepted->handle = fd;
    accepted->state = Connected;
    accepted->owner = &channel;
    // An accepted connection reports its data and its close like a connected one.
    accepted->readiness.Start(SocketReadiness::Mode::Connected);
    channel.description = detail::AcceptedDescription(peer, SOCKET_INFO::WindowNotified);
    // The reference is taken before the move, which leaves accepted empty. Registration comes
    // last, when the channel already owns the socket and its description.
    HSocket& socket = *accepted;
    channel.socket = std::move(accepted);
    socket.registered_ = SocketWnd::Instance().Register(socket);
    SocketWnd::Instance().Select(fd);
    return true;
}

// A result of 0 can mean no handle, an empty request, no data yet or the end of the stream;
// callers cannot tell these apart from the number alone.
std::int32_t HSocket::Receive(void* bytes, std::uint32_t length, Event*)
{
    if (handle < 0 || length == 0 || !bytes)
        return 0;
    const ssize_t got = ::recv(handle, bytes, length, MSG_DONTWAIT);
    // Saved at once, since the rearming below may overwrite errno.
    const int error = errno;
    // Whatever is still waiting (or the end of the stream) is reported again.
    readiness.RearmRead();
    SocketWnd::Instance().Select(handle);
    if (got >= 0)
        return static_cast<std::int32_t>(got);
    if (error == EAGAIN || error == EINTR)
        return 0;
    Fail(NetworkException::ReceiveFailed, SocketErrorFromErrno(error));
}

std::int32_t HSocket::Send(const void* bytes, std::uint32_t length, Event*)
{
    if (handle < 0 || length == 0 || !bytes)
        return 0;
    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE that
    // could end the process. The count returned may be less than length, and the caller must send
    // the rest.
    const ssize_t sent = ::send(handle, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0)
        return static_cast<std::int32_t>(sent);
    const int error = errno;
    if (error == EAGAIN || error == EINTR) {
        // The write event comes again once there is room.
        readiness.RearmWrite();
        SocketWnd::Instance().Select(handle);
        return 0;
    }
    Fail(NetworkException::SendFailed, SocketErrorFromErrno(error));
}

std::int32_t HSocket::ReceiveFrom(void*, std::uint32_t, Event*, sockaddr_in*)
{
    return 0;
}

std::int32_t HSocket::SendTo(const void*, std::uint32_t, Event*, const sockaddr_in*)
{
    return 0;
}

// Ends traffic in the given direction but keeps the descriptor, which Release closes later.
void HSocket::Shutdown(int how)
{
    if (handle >= 0)
        ::shutdown(handle, how);
}

void HSocket::Close() {}

}  // namespace ctl
