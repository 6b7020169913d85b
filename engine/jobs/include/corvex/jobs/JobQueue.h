#pragma once

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/Queue.h"

namespace corvex {

class Job;

// A connection's queue of jobs: any thread pushes, only the connection's worker
// pops. The queue does not own the jobs it holds.
class JobQueue {
public:
    JobQueue();

    // Appends the job and wakes the worker.
    void Push(Job* job);
    // The first job, or null when the queue is empty.
    Job* Pop();
    // Drops every job; the disposable ones are deleted, the singletons stay.
    void Clear();

    // Set by every push; the worker waits for it.
    ctl::Event& Signal() { return event_; }

private:
    ctl::CriticalSection lock_;
    ctl::Event event_;
    ctl::Queue<Job*> jobs_;
};

}  // namespace corvex
