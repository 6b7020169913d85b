#pragma once

#include "ctl/CriticalSection.h"
#include "ctl/SynchronizationObject.h"

namespace glimra {

// The lock of the library's own thread model.
class ThreadMutex {
public:
    void Lock() { section_.Enter(); }
    void Unlock() { section_.Leave(); }
    // The standard lock interface, for ThreadMutexLock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    ctl::CriticalSection section_;
};

// Holds a ThreadMutex for its scope.
using ThreadMutexLock = ctl::ScopedLock<ThreadMutex>;

}  // namespace glimra
