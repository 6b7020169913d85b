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
        ScopedLock<CriticalSection> lock(m_lock);
        if (!m_freeIds.Pop(id)) {
            if (m_nextFreshId % UnitSize == 0)
                ++m_nextFreshId;
            if (m_nextFreshId > m_lastId)
                return false;
            id = m_nextFreshId++;
        }
        const auto index = static_cast<std::size_t>(id / UnitSize);
        while (m_units.Size() <= index)
            m_units.Add(nullptr);
        if (!m_units[index]) {
            auto created = std::make_shared<SocketControlUnit>();
            if (!created->IsWatched()) {
                m_freeIds.Push(id);
                return false;
            }
            m_units[index] = std::move(created);
        }
        unit = m_units[index];
        channel.socketId = id;
        channel.lastSocketId = id;
        ++m_registered;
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
    ScopedLock<CriticalSection> lock(m_lock);
    // An id of a unit that a Clear has dropped meanwhile is no longer the
    // roster's to hand out: the ids start afresh after a Clear.
    const auto index = static_cast<std::size_t>(id / UnitSize);
    if (index >= m_units.Size() || m_units[index] != unit)
        return;
    m_freeIds.Push(id);
    --m_registered;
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
    ScopedLock<CriticalSection> lock(m_lock);
    const auto index = static_cast<std::size_t>(id / UnitSize);
    return index < m_units.Size() ? m_units[index] : nullptr;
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
            ScopedLock<CriticalSection> lock(m_lock);
            for (const auto& unit : m_units)
                if (unit && unit->IsWatched())
                    running.Add(unit);
            if (running.Size() == 0) {
                stopped = m_units;
                m_units.RemoveAll();
                m_freeIds = Queue<std::int32_t>();
                // Units are made afresh from the first id on; a channel still
                // holding an old id finds no slot of its own and is left alone,
                // and no longer counts.
                m_nextFreshId = 1;
                m_registered = 0;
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
    ScopedLock<CriticalSection> lock(m_lock);
    std::size_t count = 0;
    for (const auto& unit : m_units)
        count += unit ? 1 : 0;
    return count;
}

std::int32_t SocketRoster::RegisteredCount()
{
    ScopedLock<CriticalSection> lock(m_lock);
    return m_registered;
}

void SocketRoster::LimitIds(std::int32_t lastId)
{
    ScopedLock<CriticalSection> lock(m_lock);
    m_lastId = lastId < LastId ? lastId : LastId;
}

}  // namespace ctl
