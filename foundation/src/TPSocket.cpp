/*
 * Runs one end of a tunnel connection over a TCP socket. The tunnel state decides where socket
 * events go: in Open they pass straight to the NetworkAPI handlers, while during the opening
 * exchange they become jobs for the tunnel's processor. Connect and Listen go through the tunnel
 * roster, which calls back into StartClient, or into Join and BecomeListener. Accept moves a
 * connection from its temporary channel to the caller's, and closing waits until the processor has
 * let go of the socket.
 */
#include "ctl/TPSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "ctl/NetworkChannel.h"
#include "ctl/SocketError.h"
#include "ctl/SocketRoster.h"
#include "ctl/TPSocketJobQueue.h"
#include "ctl/TPTunnelListener.h"
#include "ctl/TPTunnelRoster.h"
#include "SocketAddress.h"

namespace ctl {

namespace {

constexpr std::int32_t DatagramProtocol = IPPROTO_UDP;

}  // namespace

TPSocket::~TPSocket()
{
    // Once withdrawn, the processor never touches the socket again.
    if (jobQueue)
        jobQueue->Withdraw(*this);
    Close();
}

void TPSocket::Join(TPSocketJobQueue& queue, bool accepted)
{
    jobQueue = &queue;
    acceptedSide = accepted;
    serial = queue.Enlist(*this);
}

std::int32_t TPSocket::Connect(SOCKET_INFO& description)
{
    return TPTunnelRoster::Instance().Connect(description, *this);
}

std::int32_t TPSocket::StartClient(SOCKET_INFO& description, TPSocketJobQueue& queue)
{
    Join(queue, false);
    datagramWish = description.protocol == DatagramProtocol;
    // A datagram request is carried over TCP too, so only this copy changes protocol; the caller's
    // description keeps its own and gets back just the local port.
    SOCKET_INFO carrier = description;
    if (datagramWish)
        carrier.protocol = IPPROTO_TCP;
    // Set before the connect starts, because OnConnect ignores a result that arrives while the
    // state is still New.
    tunnelState = Connecting;
    const std::int32_t result = Socket::Connect(carrier);
    description.localPort = carrier.localPort;
    return result;
}

void TPSocket::Listen(SOCKET_INFO& description)
{
    TPTunnelRoster::Instance().Listen(description, *this);
}

void TPSocket::BecomeListener(std::uint16_t tunnelPort, std::uint16_t channel)
{
    listener_ = true;
    tunnelPort_ = tunnelPort;
    channel_ = channel;
    state = Listening;
}

bool TPSocket::Accept(NetworkChannel& channel)
{
    // The exchange empties the slot in one step, so two calls cannot take the same connection.
    TPTempChannel* const waiting = listener_ ? pendingChannel.exchange(nullptr) : nullptr;
    auto* const taken = waiting ? dynamic_cast<TPSocket*>(waiting->socket.get()) : nullptr;
    channel.socket.reset();
    channel.description.reset();
    if (!taken)
        return false;

    // The watch thread lets go of the temporary channel before its connection
    // changes hands.
    SocketRoster::Instance().Unregister(*waiting);
    // The processor still deletes the temporary channel; letting go of the socket here keeps that
    // deletion from destroying it.
    waiting->socket.release();
    channel.socket.reset(taken);
    channel.description = std::move(waiting->description);
    const auto* info = owner ? dynamic_cast<const SOCKET_INFO*>(owner->description.get()) : nullptr;
    if (info && info->protocol == DatagramProtocol)
        taken->SetNoDelay();
    // The owner is in place before the state turns Open, since Open lets events through to the
    // handlers at once.
    taken->owner = &channel;
    taken->tunnelState = Open;
    // The bytes the client sends from now on are the new owner's.
    taken->readiness.RearmRead();
    taken->readiness.RearmWrite();
    if (!SocketRoster::Instance().Register(channel)) {
        channel.socket.reset();
        channel.description.reset();
        return false;
    }
    return true;
}

void TPSocket::Close()
{
    // Clearing the flag in the same step makes the removal from the roster run once, though the
    // destructor calls Close again.
    if (listener_.exchange(false)) {
        TPTunnelRoster::Instance().RemoveListener(tunnelPort_, channel_);
        state = Closed;
        tunnelState = Destroyed;
    } else if (handle >= 0 || state != Closed) {
        tunnelState = Destroyed;
    }
    // Closed already or not, the processor may be running one of the owner's
    // handlers (a listener's OnAccept, a client's OnConnect), or sending or
    // receiving on the connection, right now; and the watcher may be in one of
    // the owner's handlers, which Socket::Close waits for.
    if (jobQueue)
        jobQueue->Quiesce(*this);
    Socket::Close();
}

void TPSocket::OnReceive(std::int32_t error)
{
    // Read once, so that both tests judge the same state even if another thread changes it in
    // between.
    const int now = tunnelState;
    if (now == Open)
        NetworkAPI::OnReceive(error);
    else if ((now == New || now == Connecting) && jobQueue)
        jobQueue->Push(TPSocketJob::Data, *this);
}

void TPSocket::OnSend(std::int32_t error)
{
    if (tunnelState == Open)
        NetworkAPI::OnSend(error);
}

void TPSocket::OnAccept(std::int32_t error)
{
    if (tunnelState == Open)
        NetworkAPI::OnAccept(error);
}

void TPSocket::OnConnect(std::int32_t error)
{
    const int now = tunnelState;
    if (now == Open) {
        NetworkAPI::OnConnect(error);
    } else if (now == Connecting) {
        if (error == 0 && jobQueue) {
            // A TCP connection alone does not open the tunnel, so success goes to the processor
            // and the owner hears nothing yet.
            jobQueue->Push(TPSocketJob::Connected, *this);
        } else if (MoveState(Connecting, Destroyed)) {
            NetworkAPI::OnConnect(error != 0 ? error : WSAENOBUFS);
        }
    }
}

// While Connecting, a close reaches the owner as a failed connect; in New it is not reported. Both
// queue a Close job. In Closing or Destroyed nothing happens, so a repeated close adds no second
// job.
void TPSocket::OnClose(std::int32_t error)
{
    if (tunnelState == Open) {
        NetworkAPI::OnClose(error);
        return;
    }
    // Closed before the open exchange was over.
    if (MoveState(Connecting, Closing))
        NetworkAPI::OnConnect(WSAEADDRINUSE);
    else if (!MoveState(New, Closing))
        return;
    if (jobQueue)
        jobQueue->Push(TPSocketJob::Close, *this);
}

bool TPSocket::MoveState(TunnelState from, TunnelState to)
{
    int expected = from;
    // Of several threads trying to leave the same state, one gets true and does the follow-up
    // work.
    return tunnelState.compare_exchange_strong(expected, to);
}

// Returns 0 for no data yet, an error, the end of the stream and unusable arguments alike.
std::int32_t TPSocket::ReceiveFrame(void* bytes, std::uint32_t length)
{
    if (handle < 0 || !bytes || length == 0)
        return 0;
    const ssize_t got = ::recv(handle, bytes, length, MSG_DONTWAIT);
    return got > 0 ? static_cast<std::int32_t>(got) : 0;
}

void TPSocket::WatchAgain(bool writing)
{
    // Rearmed before the wake-up, so that the watcher finds the new interest when it looks again.
    readiness.RearmRead();
    if (writing)
        readiness.RearmWrite();
    if (owner && owner->socketId != 0)
        SocketRoster::Instance().Wake(owner->socketId);
}

void TPSocket::SetNoDelay()
{
    const int on = 1;
    if (handle >= 0)
        ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace ctl
