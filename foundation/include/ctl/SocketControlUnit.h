#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
// accepted channel. A handler that throws is reported through the report
// centre and its socket closed; the watcher goes on.
//
// A channel taken out of its slot from any other thread is not given back
// until the watcher has left every handler of that channel (Remove, Barrier),
// so its user may delete it at once; on the watcher itself nothing waits.
class SocketControlUnit {
public:
    static constexpr std::uint16_t Slots = 64;

    // Starts the unit's watch thread.
    SocketControlUnit();
    SocketControlUnit(const SocketControlUnit&) = delete;
    SocketControlUnit& operator=(const SocketControlUnit&) = delete;
    // Stops the watch thread (Stop).
    virtual ~SocketControlUnit();

    // False when the watch thread could not be started or has been stopped.
    bool IsWatched() const { return watcherStarted_; }
    // Stops the watch thread, asking again every 200 ms while it is busy in a
    // handler; returns once it has left its loop. The channels stay in their
    // slots, so that giving one back still waits for its handlers meanwhile.
    void Stop();

    void Add(NetworkChannel& channel, std::uint16_t slot);
    // False when the slot does not hold this channel. Otherwise returns once
    // the watcher runs no handler of the channel (at once on the watcher).
    bool Remove(std::uint16_t slot, NetworkChannel& channel);
    // Has the watcher look again at what its sockets wait for.
    void Wake();
    // Returns once the watcher runs no handler of the channel; at once on the
    // watcher's own thread.
    void Barrier(const NetworkChannel& channel);
    std::uint16_t LiveSockets();

    // The watch thread's loop and its last word.
    void Watch();
    void MarkStopped();

private:
    void Dispatch(std::uint16_t slot, std::uint32_t generation, short revents);
    // Marks the channel whose events the watcher hands on (none: nullptr).
    void SetBusy(const NetworkChannel* channel);
    bool Holds(std::uint16_t slot, std::uint32_t generation, NetworkChannel* channel, const void* socket);

    CriticalSection lock_;
    int controlEvent_ = -1;  // eventfd
    int stoppedEvent_ = -1;  // eventfd, written once the watcher has left its loop
    Vector<NetworkChannel*> channels_;
    // Raised whenever a slot changes hands, so that a readiness seen for a
    // slot's previous socket is never handed to its next one.
    std::array<std::uint32_t, Slots> generations_{};
    std::uint16_t liveSockets_ = 0;
    bool stopRequest_ = false;
    bool stopped_ = false;
    // The channel whose handlers the watcher runs right now, also while
    // OnAccept runs with the unit's lock released; guarded by its own lock.
    std::mutex busyLock_;
    std::condition_variable busyDone_;
    const NetworkChannel* busy_ = nullptr;
    // Read without the unit's lock by the roster, under its own.
    std::atomic<bool> watcherStarted_{false};
};

}  // namespace ctl
