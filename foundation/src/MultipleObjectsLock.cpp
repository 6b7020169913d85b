/*
 * Collects the handles of events and mutexes in numbered slots and waits for one or all of them,
 * optionally together with file descriptors. Only the handles are stored, so the objects must
 * outlive the waits.
 */
#include "ctl/MultipleObjectsLock.h"

#include "WaitableObject.h"
#include "ctl/Event.h"
#include "ctl/Mutex.h"

namespace ctl {

MultipleObjectsLock::MultipleObjectsLock(std::uint16_t capacity) : handles_(capacity, nullptr) {}

void MultipleObjectsLock::SetObject(std::uint16_t index, Event& event)
{
    Put(index, event.handle);
}

void MultipleObjectsLock::SetObject(std::uint16_t index, Mutex& mutex)
{
    Put(index, mutex.handle);
}

void MultipleObjectsLock::Put(std::uint16_t index, WaitHandle handle)
{
    // An index beyond the capacity given to the constructor is ignored.
    if (index >= handles_.size())
        return;
    handles_[index] = handle;
    // The count reaches to the highest slot set. Setting 0 and 3 gives 4, and the unset slots 1
    // and 2 are passed on as null.
    if (index >= count_)
        count_ = static_cast<std::uint16_t>(index + 1);
}

std::uint32_t MultipleObjectsLock::Wait(bool waitAll, std::uint32_t timeoutMs)
{
    return detail::WaitForObjects(handles_.data(), count_, waitAll, timeoutMs);
}

std::uint32_t MultipleObjectsLock::WaitOrDescriptors(const pollfd* fds, std::size_t fdCount, std::uint32_t timeoutMs,
                                                     short* ready)
{
    return detail::WaitForObjectsOrDescriptors(handles_.data(), count_, fds, fdCount, timeoutMs, ready);
}

}  // namespace ctl
