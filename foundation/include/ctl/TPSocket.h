#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/Socket.h"
#include "ctl/TPMessage.h"

namespace ctl {

class TPSocketJobQueue;
class TPTempChannel;

// A channel inside a TP tunnel (socket kind 3). To its owner it behaves like
// an overlapped socket: a client's OnConnect comes once the tunnel server has
// answered its open request (0 when a listener took the channel, 10049 when
// none owns it), a listener's OnAccept once a client has asked for its channel;
// from then on it is an ordinary stream on the tunnel's TCP connection.
//
// Until the open exchange is over the socket's read and close events go to the
// tunnel's processor as jobs instead of to the owner. The owner's OnConnect
// that ends the exchange, and a listener's OnAccept, run on the processor's
// thread; closing or deleting the socket on another thread waits until such a
// handler has returned. A client whose exchange fails keeps its socket, closed
// down: OnConnect tells 10048 when the server closed the connection and 10060
// when the open time-out ran out.
class TPSocket : public Socket {
public:
    enum TunnelState : int { New = 0, Connecting = 1, Open = 3, Destroyed = 4, Closing = 5 };

    TPSocket() = default;
    ~TPSocket() override;

    // Opens the channel `port` of the tunnel on `tunnelPort` of the address.
    // A description that asks for protocol 17 runs over TCP with no-delay.
    std::int32_t Connect(SOCKET_INFO& description) override;
    // A logical listener on channel `port` of the tunnel on `tunnelPort`.
    void Listen(SOCKET_INFO& description) override;
    // On a listener, inside its owner's OnAccept: takes the connection that
    // asked for the listener's channel into the channel.
    bool Accept(NetworkChannel& channel) override;
    // A listener gives its channel back; any other tunnel socket closes its
    // TCP connection.
    void Close() override;

    void OnReceive(std::int32_t error) override;
    void OnSend(std::int32_t error) override;
    void OnAccept(std::int32_t error) override;
    void OnConnect(std::int32_t error) override;
    void OnClose(std::int32_t error) override;

    // The tunnel's side, used by the roster and the processor.

    // Makes the socket one of the tunnel's, on the client or the accepted side.
    void Join(TPSocketJobQueue& queue, bool accepted);
    // Starts the client: the TCP connection to the tunnel port.
    std::int32_t StartClient(SOCKET_INFO& description, TPSocketJobQueue& queue);
    // Marks the socket as the listener of the channel in the tunnel.
    void BecomeListener(std::uint16_t tunnelPort, std::uint16_t channel);
    // Moves the tunnel state on when it still is `from`; false otherwise.
    bool MoveState(TunnelState from, TunnelState to);
    // Takes waiting bytes without having the watch thread report reads again:
    // the processor decides when the owner may hear of reads.
    std::int32_t ReceiveFrame(void* bytes, std::uint32_t length);
    // Has the watch thread report reading (and writing) again.
    void WatchAgain(bool writing);
    void SetNoDelay();

    std::atomic<int> tunnelState{New};
    // Set on the sockets of connections that the tunnel's TCP listener took.
    bool acceptedSide = false;
    TPSocketJobQueue* jobQueue = nullptr;
    // Set when the description asked for protocol 17.
    bool datagramWish = false;
    // A listener's connection waiting to be taken by Accept.
    std::atomic<TPTempChannel*> pendingChannel{nullptr};
    // The socket's number among the tunnel's live sockets.
    std::uint64_t serial = 0;
    // The open reply as far as it has come (client side).
    unsigned char reply[TPMessage::FrameSize] = {};
    std::uint32_t replyLength = 0;

private:
    // Cleared by Close on the owner's thread while the processor may run the
    // owner's OnAccept, whose Accept reads it.
    std::atomic<bool> listener_{false};
    std::uint16_t tunnelPort_ = 0;
    std::uint16_t channel_ = 0;
};

}  // namespace ctl
