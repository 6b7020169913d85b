#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/Vector.h"

namespace ctl {

class NetworkChannel;

// Up to 63 watched channels (slots 1 to 63) and the one thread that waits for
// all their sockets at once and hands their events to the channels. Slot 0 is
// the unit's control event, through which other threads wake the watcher.
//
// Handlers run on the watcher, one at a time, under the unit's lock, except
// OnAccept, which runs with the lock released so that it may register the
// accepted channel.
class SocketControlUnit {
public:
    static constexpr std::uint16_t Slots = 64;

    // Starts the unit's watch thread.
    SocketControlUnit();
    SocketControlUnit(const SocketControlUnit&) = delete;
    SocketControlUnit& operator=(const SocketControlUnit&) = delete;
    // Stops the watch thread, asking again every 200 ms while it is busy.
    virtual ~SocketControlUnit();

    // False when the watch thread could not be started.
    bool IsWatched() const { return m_watcherStarted; }

    void Add(NetworkChannel& channel, std::uint16_t slot);
    // False when the slot does not hold this channel.
    bool Remove(std::uint16_t slot, NetworkChannel& channel);
    // Has the watcher look again at what its sockets wait for.
    void Wake();
    // Returns once the watcher has left the handler it may be running; at once
    // on the watcher's own thread.
    void Barrier();
    std::uint16_t LiveSockets();

    // The watch thread's loop and its last word.
    void Watch();
    void MarkStopped();

private:
    void Dispatch(std::uint16_t slot, std::uint32_t generation, short revents);
    bool Holds(std::uint16_t slot, std::uint32_t generation, NetworkChannel* channel, const void* socket);

    CriticalSection m_lock;
    int m_controlEvent = -1;  // eventfd
    int m_stoppedEvent = -1;  // eventfd, written once the watcher has left its loop
    Vector<NetworkChannel*> m_channels;
    // Raised whenever a slot changes hands, so that a readiness seen for a
    // slot's previous socket is never handed to its next one.
    std::array<std::uint32_t, Slots> m_generations{};
    std::uint16_t m_liveSockets = 0;
    bool m_stopRequest = false;
    bool m_stopped = false;
    // The slot whose OnAccept runs right now with the lock released, 0 for none.
    std::atomic<std::uint16_t> m_acceptingSlot{0};
    bool m_watcherStarted = false;
};

}  // namespace ctl
