#include "ctl/TPTunnelListener.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "ctl/SocketRoster.h"
#include "ctl/TPSocket.h"
#include "ctl/TPSocketJobQueue.h"
#include "SocketAddress.h"

namespace ctl {

TPTunnelListener::TPTunnelListener(TPSocketJobQueue& queue, std::uint16_t tunnelPort)
    : queue_(queue), tunnelPort_(tunnelPort)
{
}

TPTunnelListener::~TPTunnelListener()
{
    Close();
}

void TPTunnelListener::Start(SOCKET_INFO& description)
{
    socket = std::make_unique<Socket>();
    socket->owner = this;
    socket->Listen(description);
}

void TPTunnelListener::OnAccept(std::int32_t error)
{
    auto* const listening = dynamic_cast<Socket*>(socket.get());
    if (error != 0 || !listening || listening->handle < 0)
        return;
    sockaddr_in peer{};
    const int fd = listening->TakeConnection(peer);
    if (fd < 0)
        return;

    // From here on the temporary channel belongs to the processor, which
    // deletes it once the connection has been handed on or closed.
    auto* const temporary = new TPTempChannel(queue_);
    auto accepted = std::make_unique<TPSocket>();
    accepted->handle = fd;
    accepted->state = Socket::Connected;
    accepted->owner = temporary;
    accepted->readiness.Start(SocketReadiness::Mode::Connected);
    auto info = detail::AcceptedDescription(peer, SOCKET_INFO::TunnelChannel);
    info->localPort = detail::LocalPort(fd);
    info->tunnelPort = tunnelPort_;
    temporary->description = std::move(info);
    accepted->Join(queue_, true);
    TPSocket& socketRef = *accepted;
    temporary->socket = std::move(accepted);

    // Queued before the watch thread can report the first read, so that the
    // processor knows the connection when its open request arrives.
    queue_.Push(TPSocketJob::Accepted, socketRef);
    if (!SocketRoster::Instance().Register(*temporary))
        queue_.Push(TPSocketJob::Close, socketRef);
}

}  // namespace ctl
