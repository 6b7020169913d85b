#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/NetworkAPI.h"
#include "ctl/SocketReadiness.h"

namespace ctl {

// A non-blocking socket whose events come from the socket roster's watch
// threads. Receives never wait for data that has not arrived; a send that finds
// the socket's buffer full waits up to the transfer time-out for room.
class Socket : public NetworkAPI {
public:
    enum State { Closed = 0, Listening = 1, Connected = 2 };  // Connected also while connecting

    Socket() = default;
    ~Socket() override;

    std::int32_t Connect(SOCKET_INFO& description) override;
    void Shutdown(int how) override;
    // Stops watching the socket and closes it. Called on any thread but its
    // watch thread, it returns only once the watcher runs no handler of the
    // owner, also when the socket is closed already; inside the owner's own
    // handler it does not wait.
    void Close() override;
    void Listen(SOCKET_INFO& description) override;
    bool Accept(NetworkChannel& channel) override;
    using NetworkAPI::Receive;
    using NetworkAPI::Send;
    std::int32_t Receive(void* bytes, std::uint32_t length, Event* event) override;
    std::int32_t ReceiveFrom(void* bytes, std::uint32_t length, Event* event, sockaddr_in* peer) override;
    std::int32_t Send(const void* bytes, std::uint32_t length, Event* event) override;
    std::int32_t SendTo(const void* bytes, std::uint32_t length, Event* event, const sockaddr_in* peer) override;

    // For a reader that takes everything waiting before it waits for the next
    // read event: Receive (peer null) or ReceiveFrom, except that a receive
    // that may have left more waiting leaves reading as it is, so that the
    // watch thread is neither woken nor polls the socket while the reader
    // drains it. That is a datagram taken, or on a stream a receive that
    // filled the buffer; `again` is then set and the reader must come back.
    // Any other receive re-arms reading (as every Receive does), after which
    // what arrives is reported as usual.
    std::int32_t Drain(void* bytes, std::uint32_t length, sockaddr_in* peer, bool& again);
    // Hands reading to a reader that polls the descriptor itself: the watch
    // thread reports no read event from then on and receives re-arm nothing.
    // The descriptor to poll, -1 without one. The reader stops polling it
    // before the socket is closed.
    int TakeOverReading();

    // How long a send waits for room in the socket's buffer (30000 ms; tests
    // shorten it).
    static void SetTransferTimeout(std::uint32_t milliseconds);

    // On a listening socket: takes the next waiting connection (non-blocking,
    // close-on-exec) and the peer's address; -1 when none could be taken.
    // Accepts are reported again at once, except while the process is out of
    // descriptors: then the listener goes unwatched for a pause that grows with
    // each failure (10 ms, doubling, up to 1 s), so that its watcher does not
    // spin on a connection it cannot take, and the first failure of such a run
    // is reported through the report centre. A connection taken ends the run.
    int TakeConnection(sockaddr_in& peer);

    // Bracket the handlers the watch thread runs for one readiness.
    void EnterHandlers();
    void LeaveHandlers();

    // The descriptor; -1 when none. Atomic: a socket may be closed on one thread
    // while its owner's thread still asks it for the descriptor.
    std::atomic<int> handle{-1};
    // Atomic as well: the owner's thread and a worker may both close it.
    std::atomic<State> state{Closed};
    // What the watch thread reports next; read and updated by the socket layer.
    SocketReadiness readiness;

private:
    std::int32_t Transfer(bool sending, const void* bytes, std::uint32_t length, const sockaddr_in* peer);
    // taking false: nothing is taken, only whether the socket can be asked.
    // With `again` (a draining reader) reading is re-armed only when nothing
    // more may be waiting; without, after every receive.
    std::int32_t TakeWaiting(void* bytes, std::uint32_t length, bool taking, sockaddr_in* peer, bool* again);
    // Tells the watch thread that the events it waits for have changed.
    void Rewatch();
    void Rearm();

    static std::atomic<std::uint32_t> s_transferTimeoutMs;
    // The pause of the last accept that failed for want of descriptors; 0 when
    // the last accept did not.
    std::atomic<std::uint32_t> acceptPauseMs_{0};
    // While the watcher runs the handlers: set once a receive on the stream
    // came back short, which spares the next receive its system call.
    std::atomic<bool> inHandlers_{false};
    std::atomic<bool> drained_{false};
};

}  // namespace ctl
