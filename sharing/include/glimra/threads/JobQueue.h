#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "ctl/Event.h"
#include "glimra/threads/Job.h"

namespace glimra {

// The process's queue of jobs for the sender thread. Any thread pushes; only
// the sender pops. While no sender runs the queue takes no job.
class JobQueue {
public:
    static JobQueue& Instance();

    JobQueue();
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Appends the job while a sender runs, else deletes it; wakes the sender
    // either way.
    void Push(Job* job);
    // The oldest job, or none. The caller owns it.
    Job* Pop();
    // Signalled whenever a job was pushed.
    ctl::Event& JobAvailable() { return jobAvailable_; }

    // Owner side. A sender is about to start: from now on Stop waits for it.
    void Expect();
    // Ends the sender: drops every waiting job (their bytes are not sent) and
    // queues the stop job, then waits until the sender has closed the queue.
    // A stop that comes before the sender has opened the queue is kept for
    // it. Returns at once when no sender is expected. Several threads may
    // stop at once.
    void Stop();

    // Sender side. Opens the queue; false when a stop came first (the sender
    // then ends without taking a job).
    bool Open();
    // The sender ends: the queue takes no more jobs, drops what is left (a
    // later sender must not send it into its own streams) and releases every
    // Stop that waits.
    void Close();

    bool IsRunning();

private:
    void DropJobsLocked();

    std::mutex lock_;
    std::deque<std::unique_ptr<Job>> jobs_;
    ctl::Event jobAvailable_;
    // Manual-reset: set while no sender is expected.
    ctl::Event stopDone_;
    bool running_ = false;
    bool expected_ = false;
    bool stopQueued_ = false;
};

}  // namespace glimra
