/*
 * Counts an interval down from ticks of a shared timer thread and calls the owner when it runs
 * out. Construction registers the timer, and Release unregisters it. Start and Stop change the
 * state under the lock, then wake the thread so that it works out its next wait afresh. The owner
 * is called with the lock free, so its handler may restart, stop or even destroy the timer.
 */
#include "h323/Timer.h"

#include <algorithm>
#include <exception>

#include "ctl/Exception.h"
#include "ctl/ReportCenter.h"
#include "h323/StackClock.h"
#include "h323trace/Trace.h"
#include "h323/TimerThread.h"

namespace h323 {

Timer::Timer() : thread_(TimerThread::Register(this)) {}

Timer::~Timer()
{
    Release();
    // Only a handler of this timer, on the timer thread, can still be inside
    // Tick now: the others were waited for by Unregister.
    if (destroyed_)
        *destroyed_ = true;
}

void Timer::SetInterval(std::uint32_t milliseconds)
{
    std::lock_guard guard(lock_);
    interval_ = milliseconds;
}

std::uint32_t Timer::Interval() const
{
    std::lock_guard guard(lock_);
    return interval_;
}

void Timer::SetOneShot(bool oneShot)
{
    std::lock_guard guard(lock_);
    oneShot_ = oneShot;
}

bool Timer::OneShot() const
{
    std::lock_guard guard(lock_);
    return oneShot_;
}

void Timer::SetOwner(TimerOwner* owner)
{
    std::lock_guard guard(lock_);
    owner_ = owner;
}

bool Timer::Start()
{
    const std::uint32_t now = thread_ ? thread_->Clock().Milliseconds() : 0;
    {
        std::lock_guard guard(lock_);
        remaining_ = interval_;
        running_ = 1;
        // Tells the next Count that the thread's elapsed time began before this start.
        fresh_ = true;
        startedAt_ = now;
    }
    Wake();
    return true;
}

bool Timer::Stop()
{
    {
        std::lock_guard guard(lock_);
        running_ = 0;
        remaining_ = Idle;
        fresh_ = false;
    }
    Wake();
    return true;
}

void Timer::Release()
{
    Stop();
    if (thread_)
        thread_->Unregister(this);
    // With the pointer cleared, a repeated Release, such as the destructor's, does not unregister
    // twice.
    thread_ = nullptr;
}

bool Timer::IsRunning() const
{
    std::lock_guard guard(lock_);
    return running_ != 0;
}

std::uint32_t Timer::Remaining() const
{
    std::lock_guard guard(lock_);
    return remaining_;
}

std::uint32_t Timer::Tick(std::uint32_t elapsed)
{
    return Count(elapsed, nullptr);
}

std::uint32_t Timer::Tick(std::uint32_t elapsed, std::uint32_t now)
{
    return Count(elapsed, &now);
}

std::uint32_t Timer::Count(std::uint32_t elapsed, const std::uint32_t* now)
{
    TimerOwner* owner = nullptr;
    {
        std::lock_guard guard(lock_);
        if (!running_)
            return Idle;
        if (fresh_ && now) {
            // If the thread last counted at 1000 and the timer started at 1080, a tick at 1100
            // counts 20 ms, not 100. A start later than the tick's reading gives a negative
            // difference and counts as 0.
            const auto sinceStart = static_cast<std::int32_t>(*now - startedAt_);
            elapsed = sinceStart <= 0 ? 0 : static_cast<std::uint32_t>(sinceStart);
        }
        fresh_ = false;
        if (elapsed < remaining_) {
            remaining_ -= elapsed;
            return remaining_;
        }
        if (oneShot_) {
            running_ = 0;
            remaining_ = Idle;
        } else {
            // The overshoot is dropped: a tick of 130 ms on a 100 ms interval gives one time-out
            // and then a full 100 ms again.
            remaining_ = interval_;
        }
        owner = owner_;
    }

    if (owner) {
        // Lives on the stack so that it outlasts the timer. If the handler destroys the timer, the
        // destructor sets it, and no member may be touched afterwards.
        bool destroyed = false;
        destroyed_ = &destroyed;
        try {
            owner->HandleTimeout();
        } catch (const ctl::Exception& error) {
            ctl::ReportCenter::Dispatch(error);
        } catch (const std::exception& error) {
            Trace("H323", "TimerThread::Run", "time-out handler failed: %s", error.what());
        } catch (...) {
            Trace("H323", "TimerThread::Run", "time-out handler failed");
        }
        if (destroyed)
            return Idle;
        destroyed_ = nullptr;
    }

    // Read again under the lock, because the handler may have restarted or stopped the timer.
    std::lock_guard guard(lock_);
    return remaining_;
}

void Timer::Wake()
{
    if (thread_)
        thread_->Wake();
}

}  // namespace h323
