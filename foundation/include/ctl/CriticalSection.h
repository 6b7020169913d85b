#pragma once

#include <memory>
#include <mutex>

#include "ctl/SynchronizationObject.h"

namespace ctl {

// A recursive lock: the thread that holds it may enter it again, and must leave
// it as often. Hold it with ctl::ScopedLock (or std::lock_guard) so that it is
// left on every path.
class CriticalSection : public SynchronizationObject {
public:
    CriticalSection() : section_(std::make_unique<std::recursive_mutex>()) {}

    void Enter() { section_->lock(); }
    bool TryEnter() { return section_->try_lock(); }
    void Leave() { section_->unlock(); }

    // The standard lock interface, for ScopedLock and the std guards.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::unique_ptr<std::recursive_mutex> section_;
};

}  // namespace ctl
