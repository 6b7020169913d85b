#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/Event.h"
#include "ctl/Map.h"
#include "ctl/Thread.h"
#include "ctl/TPSocketJobQueue.h"

namespace ctl {

class TPSocket;
class TPTunnel;

// The thread of one tunnel: it runs the open exchange of every connection on
// the tunnel's port, client and server side, and closes those whose exchange
// has not finished within the open time-out. An owner's handler that it runs
// (a client's OnConnect, a listener's OnAccept) and that throws is reported
// through the report centre and its socket closed.
//
// Connections taken by the tunnel's port wait for their open request at most
// PendingOpenLimit at a time: each one beyond that closes the one that has
// waited longest, so a peer that opens connections and stays silent holds
// only so many descriptors.
class TPProcessor : public Thread {
public:
    static constexpr std::uint32_t OpenTimeoutMs = 10000;
    static constexpr std::uint32_t SweepIntervalMs = 30000;
    static constexpr std::uint32_t PendingOpenLimit = 64;

    explicit TPProcessor(TPTunnel& tunnel);

    // How long an open exchange may take, and how often the pending sockets are
    // looked over (10000 and 30000 ms; tests shorten them).
    static void SetOpenTimeout(std::uint32_t milliseconds);
    static void SetSweepInterval(std::uint32_t milliseconds);
    // How many accepted connections may wait for their open request at once,
    // per tunnel (64; at least 1).
    static void SetPendingOpenLimit(std::uint32_t connections);

protected:
    void Run() override;

private:
    struct Pending {
        TPSocket* socket;
        std::uint32_t startTick;
        bool acceptedSide;
        // Its close is under way: it no longer counts against the limit.
        bool closing;
    };

    void Handle(const TPSocketJob& job);
    void HandleClient(const TPSocketJob& job, TPSocket& socket);
    void HandleServer(const TPSocketJob& job, TPSocket& socket);
    void OpenRequested(TPSocket& socket, std::uint16_t channel);
    void CloseDown(const TPSocketJob& job, TPSocket& socket);
    // Sends the whole frame; false when the connection failed (its socket
    // error in `error`).
    bool SendFrame(TPSocket& socket, std::uint8_t kind, std::uint16_t channel, std::uint32_t status,
                   std::int32_t& error);
    void AddPending(TPSocket& socket);
    // Closes the accepted connections that have waited longest, beyond the limit.
    void LimitPendingOpens();
    // Runs an owner's handler; one that throws is reported and the socket
    // closed, unless its owner has deleted it meanwhile.
    template <typename Handler>
    void RunOwnerHandler(const char* where, TPSocket& socket, std::uint64_t serial, Handler handler);
    bool IsPending(const TPSocket& socket) const;
    void Sweep();
    // Lets go of the connections still waiting when the tunnel stops.
    void Finish();

    TPSocketJobQueue& queue_;
    Event& stopEvent_;
    Event& stoppedEvent_;
    const std::uint16_t tunnelPort_;
    // The sockets in their open exchange, by serial.
    Map<std::uint64_t, Pending> pending_;
    Event io_{false, true};
    unsigned char area_[32] = {};
    std::uint32_t lastSweep_ = 0;

    static std::atomic<std::uint32_t> s_openTimeoutMs;
    static std::atomic<std::uint32_t> s_sweepIntervalMs;
    static std::atomic<std::uint32_t> s_pendingOpenLimit;
};

}  // namespace ctl
