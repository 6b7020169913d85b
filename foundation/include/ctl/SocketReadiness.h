#pragma once

#include <atomic>
#include <cstdint>

namespace ctl {

// Turns the level-triggered readiness that poll reports into the network
// events a channel expects, each reported once until the socket is used again:
// connect once; read again after each receive; write once when the socket
// becomes writable; accept again after each accept; close once, and only after
// the bytes still readable have been reported and taken.
class SocketReadiness {
public:
    enum NetworkEvent : std::uint32_t { Read = 1, Write = 2, Accept = 8, Connect = 16, Close = 32 };
    enum class Mode { Idle, Connecting, Connected, Listening, Datagram };

    // The events that occurred and the socket error of each.
    struct Events {
        std::uint32_t occurred = 0;
        std::int32_t readError = 0;
        std::int32_t writeError = 0;
        std::int32_t acceptError = 0;
        std::int32_t connectError = 0;
        std::int32_t closeError = 0;
    };

    SocketReadiness() = default;
    SocketReadiness(const SocketReadiness&) = delete;
    SocketReadiness& operator=(const SocketReadiness&) = delete;

    // Arms the events of the mode (Idle: none).
    void Start(Mode mode);
    // A connect that failed before any readiness: reported as the connect event
    // with this error, without polling.
    void FailConnect(std::int32_t error);
    // A datagram socket that connects goes on as a datagram socket.
    void SetDatagram(bool datagram) { datagram_ = datagram; }
    bool IsDatagram() const { return datagram_.load(); }
    // Reading taken over by the socket's reader, which polls the descriptor
    // itself: read readiness is never armed again (a datagram socket's writes
    // still are). Hands no read on to the watcher from then on.
    void TakeOverReading()
    {
        readDirect_ = true;
        armed_.fetch_and(~static_cast<std::uint32_t>(Read));
    }
    bool ReadsDirectly() const { return readDirect_.load(); }
    void RearmRead()
    {
        if (!readDirect_.load())
            armed_.fetch_or(Read);
    }
    void RearmAccept() { armed_.fetch_or(Accept); }
    void RearmWrite() { armed_.fetch_or(Write); }
    // Leaves accepting unarmed for the pause: the listener is not polled until
    // its watcher re-arms it with ResumeDeferred.
    void DeferAccept(std::uint32_t milliseconds);
    // Re-arms a deferred accept whose pause is over. Gives the milliseconds
    // still to wait, or -1 when no accept is deferred (any more).
    int ResumeDeferred();

    // A receive that took the socket's pending error keeps it here, so that
    // the connect or close that follows still reports it.
    void KeepCloseError(std::int32_t error);

    // True when an event waits to be taken without polling.
    bool HasPending() const { return pendingConnectError_.load() != 0; }
    // The poll events to wait for; 0 when nothing is armed (do not poll).
    short PollEvents() const;
    // Works out the events behind the poll result and disarms them.
    Events Take(int fd, short revents);

private:
    // Arms the events of the mode, keeping what Start forgets.
    void Arm(Mode mode);
    // The socket's pending error, else the one a receive kept.
    std::int32_t TakeError(int fd);

    std::atomic<Mode> mode_{Mode::Idle};
    std::atomic<bool> datagram_{false};
    std::atomic<bool> readDirect_{false};
    std::atomic<std::uint32_t> armed_{0};
    std::atomic<std::int32_t> pendingConnectError_{0};
    // When a deferred accept is armed again, in steady-clock milliseconds; 0 for none.
    std::atomic<std::int64_t> acceptResumeMs_{0};
    std::atomic<std::int32_t> keptCloseError_{0};
};

}  // namespace ctl
