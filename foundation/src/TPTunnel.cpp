#include "ctl/TPTunnel.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "ctl/NetworkException.h"
#include "ctl/SocketError.h"
#include "ctl/TPProcessor.h"

namespace ctl {

TPTunnel::TPTunnel(std::uint16_t port) : port(port) {}

TPTunnel::~TPTunnel()
{
    if (!open)
        return;
    open = false;
    if (tcpListener) {
        tcpListener->Close();
        tcpListener.reset();
    }
    stopEvent.Set();
    stoppedEvent.Wait();
}

bool TPTunnel::StartProcessor()
{
    auto* processor = new TPProcessor(*this);
    if (processor->Start() == 0) {
        delete processor;
        return false;
    }
    open = true;
    return true;
}

void TPTunnel::AddListener(SOCKET_INFO& description, TPSocket& socket)
{
    if (!open)
        throw NetworkException::Make(NetworkException::TunnelNotOpen);
    if (!tcpListener) {
        // The TCP listener is a plain socket on the tunnel's port.
        SOCKET_INFO carrier = description;
        carrier.port = description.tunnelPort;
        carrier.protocol = IPPROTO_TCP;
        carrier.tunnelPort = 0;
        carrier.kind = SOCKET_INFO::Overlapped;
        // The suite only ever opens tunnels as a client, to its servers; what
        // listens on a tunnel here serves this computer (the test servers).
        // So a listener that names no address takes connections from this
        // computer only; one that is to serve others names its address
        // ("0.0.0.0" for every one).
        if (carrier.address.empty())
            carrier.address = "127.0.0.1";
        auto listener = std::make_unique<TPTunnelListener>(jobQueue, port);
        listener->Start(carrier);
        localPort = carrier.localPort;
        tcpListener = std::move(listener);
    }
    TPSocket* taken = nullptr;
    if (listeners.Find(description.port, taken))
        throw NetworkException::Make(NetworkException::CannotBind, WSAEADDRINUSE);
    listeners.Put(description.port, &socket);
}

}  // namespace ctl
