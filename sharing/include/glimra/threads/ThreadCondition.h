#pragma once

#include <mutex>

namespace glimra {

class NamedThread;
class ThreadMutex;

// A condition used with a ThreadMutex. Each waiting thread sleeps on its own
// wake event; Signal wakes one waiter, the one that began waiting last.
class ThreadCondition {
public:
    explicit ThreadCondition(ThreadMutex& mutex) : mutex_(&mutex) {}
    ThreadCondition(const ThreadCondition&) = delete;
    ThreadCondition& operator=(const ThreadCondition&) = delete;

    // Called with the mutex held; releases it while the thread sleeps and
    // holds it again on return. A woken thread checks its own condition again.
    void Wait();
    void Signal();

private:
    ThreadMutex* mutex_;
    std::mutex lock_;
    // Waiting threads, chained through their next-waiter links, latest first.
    NamedThread* waiters_ = nullptr;
};

}  // namespace glimra
