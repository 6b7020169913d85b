#include "ctl/SocketRoster.h"

#include <utility>

#include "ctl/NetworkChannel.h"
#include "ctl/SocketControlUnit.h"

namespace ctl {

namespace {

constexpr std::int32_t UnitSize = SocketControlUnit::Slots;

}  // namespace

SocketRoster& SocketRoster::Instance()
{
    static SocketRoster roster;
    return roster;
}

SocketRoster::~SocketRoster()
{
    Clear();
}

bool SocketRoster::Register(NetworkChannel& channel)
{
    std::int32_t id = 0;
    std::shared_ptr<SocketControlUnit> unit;
    {
        ScopedLock<CriticalSection> lock(lock_);
        if (!freeIds_.Pop(id)) {
            if (nextFreshId_ % UnitSize == 0)
                ++nextFreshId_;
            if (nextFreshId_ > lastId_)
                return false;
            id = nextFreshId_++;
        }
        const auto index = static_cast<std::size_t>(id / UnitSize);
        while (units_.Size() <= index)
            units_.Add(nullptr);
        if (!units_[index]) {
            auto created = std::make_shared<SocketControlUnit>();
            if (!created->IsWatched()) {
                freeIds_.Push(id);
                return false;
            }
            units_[index] = std::move(created);
        }
        unit = units_[index];
        channel.socketId = id;
        channel.lastSocketId = id;
        ++registered_;
    }
    // Outside the roster's lock: a unit's lock is never taken under it.
    unit->Add(channel, static_cast<std::uint16_t>(id % UnitSize));
    return true;
}

void SocketRoster::Unregister(NetworkChannel& channel)
{
    const std::int32_t id = channel.socketId;
    if (id == 0) {
        // Already given back, perhaps by a handler still running on the watch
        // thread: the socket must not go away under it.
        if (const auto unit = UnitOf(channel.lastSocketId))
            unit->Barrier(channel);
        return;
    }
    const std::shared_ptr<SocketControlUnit> unit = UnitOf(id);
    if (!unit || !unit->Remove(static_cast<std::uint16_t>(id % UnitSize), channel))
        return;
    channel.socketId = 0;
    ScopedLock<CriticalSection> lock(lock_);
    // An id of a unit that a Clear has dropped meanwhile is no longer the
    // roster's to hand out: the ids start afresh after a Clear.
    const auto index = static_cast<std::size_t>(id / UnitSize);
    if (index >= units_.Size() || units_[index] != unit)
        return;
    freeIds_.Push(id);
    --registered_;
}

void SocketRoster::Wake(std::int32_t id)
{
    if (const auto unit = UnitOf(id))
        unit->Wake();
}

std::shared_ptr<SocketControlUnit> SocketRoster::UnitOf(std::int32_t id)
{
    if (id < 1 || id > LastId || id % UnitSize == 0)
        return nullptr;
    ScopedLock<CriticalSection> lock(lock_);
    const auto index = static_cast<std::size_t>(id / UnitSize);
    return index < units_.Size() ? units_[index] : nullptr;
}

void SocketRoster::Clear()
{
    Vector<std::shared_ptr<SocketControlUnit>> stopped;
    for (;;) {
        // Every watcher is stopped while its unit can still be found: until
        // then a channel given back on another thread must still wait for the
        // handler that the watcher may be running on it (Unregister), and
        // without its unit it could not.
        Vector<std::shared_ptr<SocketControlUnit>> running;
        {
            ScopedLock<CriticalSection> lock(lock_);
            for (const auto& unit : units_)
                if (unit && unit->IsWatched())
                    running.Add(unit);
            if (running.Size() == 0) {
                stopped = units_;
                units_.RemoveAll();
                freeIds_ = Queue<std::int32_t>();
                // Units are made afresh from the first id on; a channel still
                // holding an old id finds no slot of its own and is left alone,
                // and no longer counts.
                nextFreshId_ = 1;
                registered_ = 0;
                break;
            }
        }
        // Outside the roster's lock: a unit's lock is never taken under it.
        for (const auto& unit : running)
            unit->Stop();
    }
    stopped.RemoveAll();
}

std::size_t SocketRoster::UnitCount()
{
    ScopedLock<CriticalSection> lock(lock_);
    std::size_t count = 0;
    for (const auto& unit : units_)
        count += unit ? 1 : 0;
    return count;
}

std::int32_t SocketRoster::RegisteredCount()
{
    ScopedLock<CriticalSection> lock(lock_);
    return registered_;
}

void SocketRoster::LimitIds(std::int32_t lastId)
{
    ScopedLock<CriticalSection> lock(lock_);
    lastId_ = lastId < LastId ? lastId : LastId;
}

}  // namespace ctl
