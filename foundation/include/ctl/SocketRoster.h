#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ctl/CriticalSection.h"
#include "ctl/Queue.h"
#include "ctl/Vector.h"

namespace ctl {

class NetworkChannel;
class SocketControlUnit;

// Gives every watched channel an id and puts it into the slot of the watch unit
// that serves it: 64 ids a unit, slot 0 of each held by the unit's own wake-up,
// so no id is a multiple of 64. Freed ids are reused first, oldest first.
//
// Lock order: the roster's lock is never held while a unit's lock is taken, so
// a handler may close its socket (and so unregister it) from inside the unit.
class SocketRoster {
public:
    static constexpr std::int32_t LastId = 0xFFFE;

    // The process's roster.
    static SocketRoster& Instance();

    SocketRoster() = default;
    SocketRoster(const SocketRoster&) = delete;
    SocketRoster& operator=(const SocketRoster&) = delete;
    // Stops every watch thread.
    virtual ~SocketRoster();

    // False when every id is taken or no watch thread could be started.
    bool Register(NetworkChannel& channel);
    // Gives the channel's id back. Called on any thread but the channel's
    // watcher, it returns only once that watcher runs no handler of the channel,
    // also when the id was given back already (by a handler that closed its own
    // socket, say), so that the caller may delete the channel at once. On the
    // watcher it never waits. Changes nothing else for a channel that is not
    // registered.
    void Unregister(NetworkChannel& channel);
    // Stops every unit's watcher, then deletes the units and forgets the ids.
    // A channel given back while the watchers stop still waits for its handlers;
    // one still registered after the Clear has no events any more and no longer
    // counts.
    void Clear();
    // Tells the watch thread of the id that its socket's events have changed.
    void Wake(std::int32_t id);

    std::size_t UnitCount();
    std::int32_t RegisteredCount();
    // Tests lower the highest id to reach the end of the ids quickly.
    void LimitIds(std::int32_t lastId);

private:
    std::shared_ptr<SocketControlUnit> UnitOf(std::int32_t id);

    CriticalSection lock_;
    Vector<std::shared_ptr<SocketControlUnit>> units_;
    std::int32_t registered_ = 0;
    Queue<std::int32_t> freeIds_;
    std::int32_t nextFreshId_ = 1;
    std::int32_t lastId_ = LastId;
};

}  // namespace ctl
