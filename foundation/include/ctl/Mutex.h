#pragma once

#include <cstdint>

#include "ctl/SynchronizationObject.h"

namespace ctl {

// A lock that can be waited for with a time-out and together with events
// (MultipleObjectsLock). The owning thread may take it again and must release it
// as often. When its owner ends without releasing it, the next wait gets it with
// WaitAbandoned0, which says that what it guards may be half changed.
class Mutex : public SynchronizationObject {
public:
    explicit Mutex(bool initiallyOwned = false);
    ~Mutex() override;

    // WaitObject0 or WaitAbandoned0 when taken, WaitTimeout when the time ran out.
    std::uint32_t Wait(std::uint32_t timeoutMs = Infinite);
    // False when the calling thread does not own it.
    bool Release();

    // The standard lock interface, for ScopedLock.
    void lock() { Wait(Infinite); }
    void unlock() { Release(); }

    WaitHandle handle = nullptr;
};

}  // namespace ctl
