/*
 * Hands socket events to a tunnel's processor as jobs and keeps it from using a socket that has
 * gone. Enlist gives a socket a serial, jobs carry that serial, and Claim succeeds only while it
 * still maps to the same socket. Withdraw and Quiesce wait until the claim is released. One
 * section guards jobs, serials and claims.
 */
#include "ctl/TPSocketJobQueue.h"

#include <algorithm>

#include "ctl/TPSocket.h"

namespace ctl {

TPSocketJob::TPSocketJob(Kind kind, TPSocket& socket) : kind(kind), socket(&socket), serial(socket.serial) {}

TPSocketJobQueue::~TPSocketJobQueue()
{
    for (TPSocketJob* job = nullptr; jobs_.Pop(job);)
        delete job;
}

void TPSocketJobQueue::Push(TPSocketJob* job)
{
    {
        ScopedLock<CriticalSection> lock(section_);
        jobs_.Push(job);
    }
    signal_.Set();
}

void TPSocketJobQueue::Push(TPSocketJob::Kind kind, TPSocket& socket)
{
    Push(new TPSocketJob(kind, socket));
}

TPSocketJob* TPSocketJobQueue::Pop()
{
    ScopedLock<CriticalSection> lock(section_);
    TPSocketJob* job = nullptr;
    return jobs_.Pop(job) ? job : nullptr;
}

std::uint64_t TPSocketJobQueue::Enlist(TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(section_);
    const std::uint64_t serial = nextSerial_++;
    live_.Put(serial, &socket);
    return serial;
}

void TPSocketJobQueue::Withdraw(TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(section_);
    // Removed before the wait, which gives up the section: no new claim can start meanwhile.
    live_.Remove(socket.serial);
    WaitUnclaimed(socket);
}

void TPSocketJobQueue::Quiesce(TPSocket& socket)
{
    ScopedLock<CriticalSection> lock(section_);
    WaitUnclaimed(socket);
}

// Called with the section held once.
void TPSocketJobQueue::WaitUnclaimed(const TPSocket& socket)
{
    // The processor may close a socket it has claimed itself; waiting here would block it on its
    // own claim.
    if (OnProcessor())
        return;
    released_.wait(section_, [&] { return !IsClaimed(socket); });
}

bool TPSocketJobQueue::IsClaimed(const TPSocket& socket) const
{
    return std::find(claimed_.begin(), claimed_.end(), &socket) != claimed_.end();
}

void TPSocketJobQueue::BecomeProcessor()
{
    ScopedLock<CriticalSection> lock(section_);
    processor_ = std::this_thread::get_id();
}

bool TPSocketJobQueue::Claim(TPSocket* socket, std::uint64_t serial)
{
    ScopedLock<CriticalSection> lock(section_);
    TPSocket* live = nullptr;
    // A new socket may reuse a freed one's address, but not its serial: a job with serial 7 fails
    // once that address belongs to serial 8.
    if (!socket || !live_.Find(serial, live) || live != socket)
        return false;
    claimed_.push_back(socket);
    return true;
}

void TPSocketJobQueue::ReleaseClaims()
{
    {
        ScopedLock<CriticalSection> lock(section_);
        claimed_.clear();
    }
    released_.notify_all();
}

bool TPSocketJobQueue::IsLive(std::uint64_t serial)
{
    ScopedLock<CriticalSection> lock(section_);
    TPSocket* live = nullptr;
    return live_.Find(serial, live);
}

}  // namespace ctl
