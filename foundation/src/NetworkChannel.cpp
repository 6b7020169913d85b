#include "ctl/NetworkChannel.h"

#include "ctl/HSocket.h"
#include "ctl/NetworkException.h"
#include "ctl/Socket.h"
#include "ctl/SocketError.h"
#include "ctl/SocketRoster.h"
#include "ctl/TPSocket.h"
#include "Guarded.h"

namespace ctl {

namespace {

// The socket implementation of each kind that this library makes.
struct SocketKind {
    std::int32_t kind;
    std::unique_ptr<NetworkAPI> (*make)();
};

constexpr SocketKind SocketKinds[] = {
    {SOCKET_INFO::WindowNotified, [] { return std::unique_ptr<NetworkAPI>(new HSocket); }},
    {SOCKET_INFO::Overlapped, [] { return std::unique_ptr<NetworkAPI>(new Socket); }},
    {SOCKET_INFO::TunnelChannel, [] { return std::unique_ptr<NetworkAPI>(new TPSocket); }},
};

}  // namespace

NetworkChannel::~NetworkChannel()
{
    // By now the derived part is gone; had its socket still been open, a
    // handler could have been running on it (or could start) all along.
    const auto* open = dynamic_cast<const Socket*>(socket.get());
    if (open && open->state != Socket::Closed)
        detail::Publish(Report(Report::ErrorType,
                               "A network channel was destroyed with its socket open; a derived channel closes its "
                               "socket in its own destructor.",
                               0));
    // The watch thread reads `socket` while the channel is registered: the
    // channel leaves the roster before the pointer is cleared.
    if (lastSocketId != 0)
        SocketRoster::Instance().Unregister(*this);
    socket.reset();
    // Nothing of the channel is freed while its watcher is still in one of its
    // handlers, whoever closed the socket and whenever.
    if (lastSocketId != 0)
        SocketRoster::Instance().Unregister(*this);
}

void NetworkChannel::OnReceive(std::int32_t) {}
void NetworkChannel::OnSend(std::int32_t) {}
void NetworkChannel::OnAccept(std::int32_t) {}
void NetworkChannel::OnConnect(std::int32_t) {}
void NetworkChannel::OnClose(std::int32_t) {}

bool NetworkChannel::CreateSocket(const SOCKET_INFO& info)
{
    // The old socket lets go of its registration before a new one is made.
    socket.reset();
    for (const auto& entry : SocketKinds) {
        if (entry.kind == info.kind) {
            socket = entry.make();
            socket->owner = this;
            return true;
        }
    }
    return false;
}

std::int32_t NetworkChannel::Connect(SOCKET_INFO& info)
{
    connectReported = false;
    if (!CreateSocket(info)) {
        connectReported = true;
        OnConnect(WSAEINVAL);
        return WSAEINVAL;
    }
    return socket->Connect(info);
}

void NetworkChannel::Listen(SOCKET_INFO& info)
{
    if (!CreateSocket(info))
        throw NetworkException::Make(NetworkException::CannotCreateChannel, WSAEINVAL);
    socket->Listen(info);
}

bool NetworkChannel::Accept(NetworkChannel& channel)
{
    return socket && socket->Accept(channel);
}

void NetworkChannel::Shutdown(int how)
{
    if (socket)
        socket->Shutdown(how);
}

void NetworkChannel::Close()
{
    if (socket)
        socket->Close();
}

std::int32_t NetworkChannel::Receive(void* bytes, std::uint32_t length, Event* event)
{
    return socket ? socket->Receive(bytes, length, event) : 0;
}

std::int32_t NetworkChannel::ReceiveFrom(void* bytes, std::uint32_t length, Event* event, sockaddr_in* peer)
{
    return socket ? socket->ReceiveFrom(bytes, length, event, peer) : 0;
}

std::int32_t NetworkChannel::Send(const void* bytes, std::uint32_t length, Event* event)
{
    return socket ? socket->Send(bytes, length, event) : 0;
}

std::int32_t NetworkChannel::SendTo(const void* bytes, std::uint32_t length, Event* event, const sockaddr_in* peer)
{
    return socket ? socket->SendTo(bytes, length, event, peer) : 0;
}

}  // namespace ctl
