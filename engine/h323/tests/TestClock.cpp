/*
 * Lets a test drive the timer thread by hand. The waiter publishes the last generation it has
 * taken in and whether it sleeps; Settle raises the generation, wakes the waiter and blocks until
 * both show that it caught up. The mutex guards all of this shared state.
 */
#include "TestClock.h"

#include "ctl/MultipleObjectsLock.h"
#include "ctl/SynchronizationObject.h"

namespace h323::testing {

std::uint32_t TestClock::Milliseconds()
{
    std::lock_guard guard(lock_);
    return now_;
}

std::uint64_t TestClock::FileTime()
{
    std::lock_guard guard(lock_);
    return fileTime_;
}

void TestClock::SetFileTime(std::uint64_t fileTime)
{
    std::lock_guard guard(lock_);
    fileTime_ = fileTime;
}

std::uint32_t TestClock::Wait(ctl::Event& event, std::uint32_t from, std::uint32_t milliseconds)
{
    std::unique_lock guard(lock_);
    const std::uint32_t start = from;
    for (;;) {
        // Noted before the event is polled, so that a Settle during the poll is noticed below and
        // the loop runs again.
        const std::uint64_t generation = generation_;
        // The unsigned difference stays right when the clock wraps. From 1000 with a wait of 100,
        // it times out once now_ is 1100.
        if (milliseconds != ctl::Infinite && now_ - start >= milliseconds) {
            // Cleared on leaving, so Settle keeps waiting while the caller runs its handlers,
            // until the next Wait.
            asleep_ = false;
            return ctl::WaitTimeout;
        }
        guard.unlock();
        const bool woken = event.Wait(0) == ctl::WaitObject0;
        guard.lock();
        if (woken) {
            asleep_ = false;
            changed_.wait(guard, [&] { return !held_; });
            return ctl::WaitObject0;
        }
        if (generation_ != generation)
            continue;
        seen_ = generation;
        asleep_ = true;
        changed_.notify_all();
        guard.unlock();
        ctl::MultipleObjectsLock either(2);
        either.SetObject(0, event);
        either.SetObject(1, moved_);
        const std::uint32_t result = either.Wait(false, ctl::Infinite);
        guard.lock();
        asleep_ = false;
        if (result == ctl::WaitObject0) {
            changed_.wait(guard, [&] { return !held_; });
            return ctl::WaitObject0;
        }
    }
}

void TestClock::Advance(std::uint32_t milliseconds)
{
    {
        std::lock_guard guard(lock_);
        now_ += milliseconds;
    }
    Settle();
}

void TestClock::Settle()
{
    std::unique_lock guard(lock_);
    const std::uint64_t generation = ++generation_;
    moved_.Set();
    // Being asleep is not enough: the sleep may date from before this call, and seen_ rules that
    // out.
    changed_.wait(guard, [&] { return asleep_ && seen_ >= generation; });
}

void TestClock::Hold()
{
    std::lock_guard guard(lock_);
    held_ = true;
}

void TestClock::Release()
{
    std::lock_guard guard(lock_);
    held_ = false;
    changed_.notify_all();
}

}  // namespace h323::testing
