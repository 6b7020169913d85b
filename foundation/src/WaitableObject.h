#pragma once

#include <poll.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ctl/SynchronizationObject.h"

namespace ctl::detail {

// The state of every event and mutex is guarded by one process-wide lock, so that
// a thread can look at several objects at once and take them all or none. Each
// waiting thread sleeps on a condition of its own, listed with every object it
// waits on; a change of an object wakes just those threads.
std::mutex& WaitLock();

struct Waiter {
    std::condition_variable wake;
    // An eventfd written instead of notifying the condition, for a waiter that
    // sleeps in poll on a descriptor as well; -1 for none.
    int kick = -1;
};

class WaitableObject {
public:
    virtual ~WaitableObject() = default;

    // Under WaitLock.
    virtual bool Signalled(std::thread::id self) const = 0;
    // Takes the object for the waiter that found it signalled; true when it is a
    // mutex that its owner left behind.
    virtual bool Acquire(std::thread::id self) = 0;

    void WakeWaiters();

    std::vector<Waiter*> waiters;
};

// Waits on the objects; the result as MultipleObjectsLock::Wait gives it.
std::uint32_t WaitForObjects(WaitableObject* const* objects, std::size_t count, bool waitAll, std::uint32_t timeoutMs);
// Waits for any of the objects or for one of the descriptors to be ready for
// its poll events; the result as MultipleObjectsLock::WaitOrDescriptors gives it.
std::uint32_t WaitForObjectsOrDescriptors(WaitableObject* const* objects, std::size_t count, const pollfd* fds,
                                          std::size_t fdCount, std::uint32_t timeoutMs, short* ready = nullptr);

}  // namespace ctl::detail
