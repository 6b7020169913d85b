/*
 * Keeps a connection's jobs in order under one lock and sets an event at each push to wake the
 * worker.
 */
#include "corvex/jobs/JobQueue.h"

#include "corvex/jobs/Job.h"

namespace corvex {

JobQueue::JobQueue() : event_(false, false) {}

void JobQueue::Push(Job* job)
{
    ctl::ScopedLock guard(lock_);
    jobs_.Push(job);
    event_.Set();
}

Job* JobQueue::Pop()
{
    ctl::ScopedLock guard(lock_);
    Job* job = nullptr;
    jobs_.Pop(job);
    return job;
}

void JobQueue::Clear()
{
    ctl::ScopedLock guard(lock_);
    Job* job = nullptr;
    while (jobs_.Pop(job)) {
        // Shared instances stay alive for other queues.
        if (job->IsDisposable())
            delete job;
    }
}

}  // namespace corvex
