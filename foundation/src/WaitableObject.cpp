/*
 * Blocks a thread until one or all of a set of objects can be taken, or until a file descriptor
 * becomes ready. One process-wide lock covers both the look at the objects and the taking, so a
 * wait never sees a half-changed state. A wait first tries to take without sleeping; failing that,
 * it lists a Waiter from its own stack with each object, sleeps with the lock released, and tries
 * again after each wake. WakeWaiters ends that sleep through the condition, or through an eventfd
 * when the thread sits in poll.
 */
#include "WaitableObject.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace ctl::detail {

std::mutex& WaitLock()
{
    // Built on the first call, which the language makes thread-safe, so the lock is ready even for
    // a caller that runs during static initialisation.
    static std::mutex lock;
    return lock;
}

// Call with WaitLock held: waits add and erase entries of this list under that lock, and a listed
// Waiter lives on the stack of its waiting thread.
void WaitableObject::WakeWaiters()
{
    for (Waiter* waiter : waiters) {
        if (waiter->kick >= 0) {
            const std::uint64_t one = 1;
            // The write adds one to the eventfd's counter, which stays readable until drained, so
            // a kick sent before the thread reaches poll still ends it. Only an interrupted write
            // is repeated.
            while (::write(waiter->kick, &one, sizeof one) < 0 && errno == EINTR) {
            }
        } else {
            waiter->wake.notify_one();
        }
    }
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
    // Every object is checked before the first is acquired, so a wait for all never holds some
    // objects while it sleeps for the rest.
    for (std::size_t i = 0; i < count; ++i)
        if (!objects[i]->Signalled(self))
            return std::nullopt;
    // All objects are acquired even after an abandoned one is met; the lowest abandoned index is
    // reported. With objects 1 and 2 abandoned, the result is WaitAbandoned0 + 1.
    std::optional<std::uint32_t> abandoned;
    for (std::size_t i = 0; i < count; ++i)
        if (objects[i]->Acquire(self) && !abandoned)
            abandoned = WaitAbandoned0 + static_cast<std::uint32_t>(i);
    return abandoned.value_or(WaitObject0);
}

// The calling thread's eventfd through which the objects wake it while it
// polls a descriptor; -1 when none can be made.
int ThreadKick()
{
    struct Kick {
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~Kick()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    // One eventfd per thread, made on its first such wait, reused by later ones and closed when
    // the thread ends.
    thread_local Kick kick;
    return kick.fd;
}

// Reading resets the counter to zero however many kicks were added. The descriptor is
// non-blocking, so with nothing to read the call fails at once and the loop ends.
void DrainKick(int kick)
{
    std::uint64_t count = 0;
    while (::read(kick, &count, sizeof count) < 0 && errno == EINTR) {
    }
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
    // Listed while the lock is still held from the failed attempt, so no change made under the
    // lock can slip in between that attempt and the sleep.
    for (std::size_t i = 0; i < count; ++i)
        objects[i]->waiters.push_back(&waiter);
    std::optional<std::uint32_t> result;
    for (;;) {
        if (timeoutMs == Infinite) {
            waiter.wake.wait(lock);
        } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last attempt at the deadline, since an object may have been signalled while this
            // thread was getting the lock back.
            result = TryTake(objects, count, waitAll, self);
            break;
        }
        // A wake is only a hint: it may be spurious, or another thread may have taken the object
        // first, and then the wait goes on.
        if ((result = TryTake(objects, count, waitAll, self)))
            break;
    }
    // Must happen before the lock is released, because the lists point at a local variable. An
    // object passed twice loses both entries on the first erase.
    for (std::size_t i = 0; i < count; ++i)
        std::erase(objects[i]->waiters, &waiter);
    return result.value_or(WaitTimeout);
}

std::uint32_t WaitForObjectsOrDescriptors(WaitableObject* const* objects, std::size_t count, const pollfd* fds,
                                          std::size_t fdCount, std::uint32_t timeoutMs, short* ready)
{
    if (ready)
        *ready = 0;
    constexpr std::size_t MostDescriptors = 4;
    if (count == 0 || fdCount == 0 || fdCount > MostDescriptors ||
        std::any_of(objects, objects + count, [](WaitableObject* o) { return o == nullptr; }) ||
        std::any_of(fds, fds + fdCount, [](const pollfd& f) { return f.fd < 0; }))
        return WaitFailed;
    const auto self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(WaitLock());
    if (auto result = TryTake(objects, count, false, self))
        return *result;
    const int kick = ThreadKick();
    if (kick < 0)
        return WaitFailed;

    // Listed with the objects before the lock is let go, so that a Set from
    // then on writes the kick and ends the poll.
    Waiter waiter;
    waiter.kick = kick;
    for (std::size_t i = 0; i < count; ++i)
        objects[i]->waiters.push_back(&waiter);
    pollfd waits[MostDescriptors + 1];
    std::optional<std::uint32_t> result;
    for (;;) {
        int waitMs = -1;
        if (timeoutMs != Infinite) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The time left is worked out anew on each round, so interruptions and stray kicks
            // don't lengthen the wait. A timeout of 0 gives one poll that doesn't block.
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        lock.unlock();
        for (std::size_t i = 0; i < fdCount; ++i)
            waits[i] = {fds[i].fd, fds[i].events, 0};
        waits[fdCount] = {kick, POLLIN, 0};
        const int polled = ::poll(waits, fdCount + 1, waitMs);
        // Kept now, as the drain and the locking that follow may overwrite errno.
        const int failure = polled < 0 ? errno : 0;
        // Without the drain the eventfd would stay readable and each later poll would return at
        // once.
        if (waits[fdCount].revents)
            DrainKick(kick);
        lock.lock();
        // The objects come first, as in every wait on them.
        if ((result = TryTake(objects, count, false, self)))
            break;
        if (polled < 0 && failure != EINTR) {
            result = WaitFailed;
            break;
        }
        for (std::size_t i = 0; i < fdCount && !result; ++i)
            if (waits[i].revents) {
                // Descriptors are numbered after the objects: with 2 objects, the descriptor at
                // index 1 gives WaitObject0 + 3. The lowest ready index wins.
                result = WaitObject0 + static_cast<std::uint32_t>(count + i);
                if (ready)
                    *ready = waits[i].revents;
            }
        if (result || (waitMs >= 0 && std::chrono::steady_clock::now() >= deadline))
            break;
    }
    for (std::size_t i = 0; i < count; ++i)
        std::erase(objects[i]->waiters, &waiter);
    return result.value_or(WaitTimeout);
}

}  // namespace ctl::detail
