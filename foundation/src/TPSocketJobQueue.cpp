#include "ctl/TPSocketJobQueue.h"

#include <algorithm>

#include "ctl/TPSocket.h"

namespace ctl {

TPSocketJob::TPSocketJob(Kind kind, TPSocket& socket) : kind(kind), socket(&socket), serial(socket.serial) {}

TPSocketJobQueue::~TPSocketJobQueue()
{
    for (TPSocketJob* job = nullptr; m_jobs.Pop(job);)
        delete job;
}

void TPSocketJobQueue::Push(TPSocketJob* job)
{
    {
        ScopedLock<CriticalSection> lock(m_section);
        m_jobs.Push(job);
    }
    m_signal.Set();
}

void TPSocketJobQueue::Push(TPSocketJob::Kind kind, TPSocket& socket)
{
    Push(new TPSocketJob(kind, socket));
}

TPSocketJob* TPSocketJobQueue::Pop()
{
    ScopedLock<CriticalSection> lock(m_section);
    TPSocketJob* job = nullptr;
    return m_jobs.Pop(job) ? job : nullptr;
}

std::uint64_t TPSocketJobQueue::Enlist(TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(m_section);
    const std::uint64_t serial = m_nextSerial++;
    m_live.Put(serial, &socket);
    return serial;
}

void TPSocketJobQueue::Withdraw(TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(m_section);
    m_live.Remove(socket.serial);
    WaitUnclaimed(socket);
}

void TPSocketJobQueue::Quiesce(TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(m_section);
    WaitUnclaimed(socket);
}

// Called with the section held once.
void TPSocketJobQueue::WaitUnclaimed(const TPSocket& socket)
{
    if (OnProcessor())
        return;
    m_released.wait(m_section, [&] { return !IsClaimed(socket); });
}

bool TPSocketJobQueue::IsClaimed(const TPSocket& socket) const
{
    return std::find(m_claimed.begin(), m_claimed.end(), &socket) != m_claimed.end();
}

void TPSocketJobQueue::BecomeProcessor()
{
    ScopedLock<CriticalSection> lock(m_section);
    m_processor = std::this_thread::get_id();
}

bool TPSocketJobQueue::Claim(TPSocket* socket, std::uint64_t serial)
{
    ScopedLock<CriticalSection> lock(m_section);
    TPSocket* live = nullptr;
    if (!socket || !m_live.Find(serial, live) || live != socket)
        return false;
    m_claimed.push_back(socket);
    return true;
}

void TPSocketJobQueue::ReleaseClaims()
{
    {
        ScopedLock<CriticalSection> lock(m_section);
        m_claimed.clear();
    }
    m_released.notify_all();
}

bool TPSocketJobQueue::IsLive(std::uint64_t serial)
{
    ScopedLock<CriticalSection> lock(m_section);
    TPSocket* live = nullptr;
    return m_live.Find(serial, live);
}

}  // namespace ctl
