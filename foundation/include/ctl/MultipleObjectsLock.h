#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "ctl/SynchronizationObject.h"

namespace ctl {

class Event;
class Mutex;

// A fixed list of events (and mutexes) to wait on together. The objects stay
// their owners'; the list only points at them.
class MultipleObjectsLock {
public:
    explicit MultipleObjectsLock(std::uint16_t capacity);
    virtual ~MultipleObjectsLock() = default;

    // Puts the object at the index; an index at or above the number in use makes
    // the number in use index + 1. An index beyond the capacity is ignored.
    void SetObject(std::uint16_t index, Event& event);
    void SetObject(std::uint16_t index, Mutex& mutex);

    // Waits on the objects in use, for any one or for all of them: WaitObject0 +
    // the index of the signalled object (the lowest when several are), or
    // WaitAbandoned0 + the index of an abandoned mutex, or WaitTimeout; WaitFailed
    // when no object is in use or a place below the number in use is empty.
    std::uint32_t Wait(bool waitAll, std::uint32_t timeoutMs);
    // Waits for any one of the objects in use, as Wait(false, ...) does, or for
    // one of the descriptors (up to 4) to be ready for its poll events (or to
    // fail): then WaitObject0 + Count() + its index, the lowest ready one. A
    // signalled object comes before every descriptor. With no time the
    // descriptors are still looked at once. WaitFailed as Wait gives it, or
    // when a descriptor cannot be waited on. With `ready`, the poll's revents
    // of the descriptor answered go there (0 for any other answer).
    std::uint32_t WaitOrDescriptors(const pollfd* fds, std::size_t fdCount, std::uint32_t timeoutMs,
                                    short* ready = nullptr);

    std::uint16_t Capacity() const { return static_cast<std::uint16_t>(handles_.size()); }
    std::uint16_t Count() const { return count_; }

private:
    void Put(std::uint16_t index, WaitHandle handle);

    std::vector<WaitHandle> handles_;
    std::uint16_t count_ = 0;
};

}  // namespace ctl
