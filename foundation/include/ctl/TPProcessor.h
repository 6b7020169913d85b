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
// has not finished within the open time-out.
class TPProcessor : public Thread {
public:
    static constexpr std::uint32_t OpenTimeoutMs = 10000;
    static constexpr std::uint32_t SweepIntervalMs = 30000;

    explicit TPProcessor(TPTunnel& tunnel);

    // How long an open exchange may take, and how often the pending sockets are
    // looked over (10000 and 30000 ms; tests shorten them).
    static void SetOpenTimeout(std::uint32_t milliseconds);
    static void SetSweepInterval(std::uint32_t milliseconds);

protected:
    void Run() override;

private:
    struct Pending {
        TPSocket* socket;
        std::uint32_t startTick;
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
    bool IsPending(const TPSocket& socket) const;
    void Sweep();
    // Lets go of the connections still waiting when the tunnel stops.
    void Finish();

    TPSocketJobQueue& m_queue;
    Event& m_stopEvent;
    Event& m_stoppedEvent;
    const std::uint16_t m_tunnelPort;
    // The sockets in their open exchange, by serial.
    Map<std::uint64_t, Pending> m_pending;
    Event m_io{false, true};
    unsigned char m_area[32] = {};
    std::uint32_t m_lastSweep = 0;

    static std::atomic<std::uint32_t> s_openTimeoutMs;
    static std::atomic<std::uint32_t> s_sweepIntervalMs;
};

}  // namespace ctl
