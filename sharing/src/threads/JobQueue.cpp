/*
 * Passes jobs from other threads to the sender thread, and lets a caller stop the sender and wait
 * for its end. Expect comes before the sender runs, the sender then calls Open, and its Close at
 * the end releases the callers waiting in Stop.
 */
#include "glimra/threads/JobQueue.h"

namespace glimra {

JobQueue& JobQueue::Instance()
{
    static JobQueue queue;
    return queue;
}

JobQueue::JobQueue() : jobAvailable_(false, false), stopDone_(true, true) {}

JobQueue::~JobQueue() = default;

void JobQueue::Push(Job* job)
{
    // Owned from the start, so a job that comes before Open or after a stop is deleted when this
    // function returns.
    std::unique_ptr<Job> owned(job);
    {
        std::lock_guard guard(lock_);
        if (running_ && !stopQueued_) jobs_.push_back(std::move(owned));
    }
    jobAvailable_.Set();
}

Job* JobQueue::Pop()
{
    std::lock_guard guard(lock_);
    if (jobs_.empty()) return nullptr;
    Job* job = jobs_.front().release();
    jobs_.pop_front();
    return job;
}

void JobQueue::Expect()
{
    std::lock_guard guard(lock_);
    expected_ = true;
    stopQueued_ = false;
    stopDone_.Reset();
}

void JobQueue::Stop()
{
    {
        std::lock_guard guard(lock_);
        if (!expected_) return;
        // A second caller queues no further stop job but waits for the same end. Jobs not yet
        // taken are dropped, so the stop job is the next one popped.
        if (!stopQueued_) {
            DropJobsLocked();
            // Before the sender opened the queue the stop flag alone is left
            // for it to find.
            if (running_) jobs_.push_back(std::make_unique<ThreadJob>(ThreadJob::kStop, 0));
            stopQueued_ = true;
        }
    }
    jobAvailable_.Set();
    stopDone_.Wait();
}

bool JobQueue::Open()
{
    std::lock_guard guard(lock_);
    if (stopQueued_) return false;
    running_ = true;
    return true;
}

void JobQueue::Close()
{
    {
        std::lock_guard guard(lock_);
        running_ = false;
        expected_ = false;
        DropJobsLocked();
    }
    stopDone_.Set();
}

bool JobQueue::IsRunning()
{
    std::lock_guard guard(lock_);
    return running_;
}

void JobQueue::DropJobsLocked()
{
    jobs_.clear();
}

}  // namespace glimra
