#pragma once

#include "ctl/CriticalSection.h"

// The lock of the library's own thread model.
class ThreadMutex {
public:
    void Lock() { section_.Enter(); }
    void Unlock() { section_.Leave(); }

private:
    ctl::CriticalSection section_;
};

// Holds a ThreadMutex for its scope.
class ThreadMutexLock {
public:
    explicit ThreadMutexLock(ThreadMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~ThreadMutexLock() { mutex_.Unlock(); }
    ThreadMutexLock(const ThreadMutexLock&) = delete;
    ThreadMutexLock& operator=(const ThreadMutexLock&) = delete;

private:
    ThreadMutex& mutex_;
};
