#include "WaitableObject.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace ctl::detail {

std::mutex& WaitLock()
{
    static std::mutex lock;
    return lock;
}

void WaitableObject::WakeWaiters()
{
    for (Waiter* waiter : waiters)
        waiter->wake.notify_one();
}

namespace {

// Takes the first signalled object, or all of them when all are signalled;
// the wait's result, or nothing when the wait goes on.
std::optional<std::uint32_t> TryTake(WaitableObject* const* objects, std::size_t count, bool waitAll,
                                     std::thread::id self)
{
    if (!waitAll) {
        for (std::size_t i = 0; i < count; ++i)
            if (objects[i]->Signalled(self))
                return static_cast<std::uint32_t>(i) + (objects[i]->Acquire(self) ? WaitAbandoned0 : WaitObject0);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!objects[i]->Signalled(self))
            return std::nullopt;
    std::optional<std::uint32_t> abandoned;
    for (std::size_t i = 0; i < count; ++i)
        if (objects[i]->Acquire(self) && !abandoned)
            abandoned = WaitAbandoned0 + static_cast<std::uint32_t>(i);
    return abandoned.value_or(WaitObject0);
}

}  // namespace

std::uint32_t WaitForObjects(WaitableObject* const* objects, std::size_t count, bool waitAll, std::uint32_t timeoutMs)
{
    if (count == 0 || std::any_of(objects, objects + count, [](WaitableObject* o) { return o == nullptr; }))
        return WaitFailed;

    const auto self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(WaitLock());
    if (auto result = TryTake(objects, count, waitAll, self))
        return *result;
    if (timeoutMs == 0)
        return WaitTimeout;

    Waiter waiter;
    for (std::size_t i = 0; i < count; ++i)
        objects[i]->waiters.push_back(&waiter);
    std::optional<std::uint32_t> result;
    for (;;) {
        if (timeoutMs == Infinite) {
            waiter.wake.wait(lock);
        } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            result = TryTake(objects, count, waitAll, self);
            break;
        }
        if ((result = TryTake(objects, count, waitAll, self)))
            break;
    }
    for (std::size_t i = 0; i < count; ++i)
        std::erase(objects[i]->waiters, &waiter);
    return result.value_or(WaitTimeout);
}

}  // namespace ctl::detail
