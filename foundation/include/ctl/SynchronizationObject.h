#pragma once

#include <cstdint>

namespace ctl {

namespace detail {
class WaitableObject;
}

// What a wait on an event or mutex gives (ctl::Event::Wait, ctl::Mutex::Wait,
// ctl::MultipleObjectsLock::Wait).
inline constexpr std::uint32_t Infinite = 0xFFFFFFFF;   // a time-out that never runs out
inline constexpr std::uint32_t WaitObject0 = 0;         // + index of the signalled object
inline constexpr std::uint32_t WaitAbandoned0 = 128;    // + index of a mutex whose owner ended
inline constexpr std::uint32_t WaitTimeout = 258;
inline constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;

// The handle of an event or mutex: what MultipleObjectsLock waits on.
using WaitHandle = detail::WaitableObject*;

// Base of the lock classes.
class SynchronizationObject {
public:
    SynchronizationObject() = default;
    SynchronizationObject(const SynchronizationObject&) = delete;
    SynchronizationObject& operator=(const SynchronizationObject&) = delete;
    virtual ~SynchronizationObject() = default;
};

// Holds a lock for its scope, so that an exception never leaves it held:
//   ctl::ScopedLock guard(section);
// Works with every class that has lock() and unlock(), ctl::CriticalSection and
// ctl::Mutex among them.
template <typename Lockable>
class ScopedLock {
public:
    explicit ScopedLock(Lockable& lock) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lockable& lock_;
};

// Suspends the calling thread for the given milliseconds.
void Sleep(std::uint32_t milliseconds);

}  // namespace ctl
