#include "h323/TimerThread.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "ctl/ReportCenter.h"
#include "h323/StackClock.h"
#include "h323/Timer.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Guards the running thread's pointer, its timer count and its stop flag, so
// that a timer never registers with a thread that is ending. Never held while
// a timer's owner runs or while the thread's own lock is wanted.
std::mutex& RegistrationLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

TimerThread* running = nullptr;

}  // namespace

TimerThread::TimerThread() : clock_(GetStackClock()) {}

TimerThread::~TimerThread()
{
    std::lock_guard guard(RegistrationLock());
    if (running == this)
        running = nullptr;
    for (ctl::Event* done : done_)
        done->Set();
}

TimerThread* TimerThread::Register(Timer* timer)
{
    TimerThread* thread = nullptr;
    {
        std::lock_guard guard(RegistrationLock());
        if (!running || running->stopping_) {
            auto* fresh = new TimerThread;
            if (fresh->Start() == 0) {
                delete fresh;
                return nullptr;
            }
            // A thread that is ending keeps running until it is gone; it
            // forgets the pointer only while it still names it.
            running = fresh;
        }
        thread = running;
        ++thread->timerCount_;
    }
    {
        ctl::ScopedLock guard(thread->lock_);
        thread->timers_.push_back(timer);
    }
    thread->Wake();
    return thread;
}

void TimerThread::Unregister(Timer* timer)
{
    {
        ctl::ScopedLock guard(lock_);
        const auto entry = std::find(timers_.begin(), timers_.end(), timer);
        if (entry != timers_.end())
            timers_.erase(entry);
    }
    // Once the count reaches 0 the thread may end and go at any moment after the
    // lock is left, so nothing of it is touched after that.
    std::lock_guard guard(RegistrationLock());
    if (--timerCount_ == 0)
        stopping_ = true;
    Wake();
}

void TimerThread::Stop(ctl::Event* done)
{
    std::lock_guard guard(RegistrationLock());
    if (!running || running->timerCount_ > 0) {
        if (done)
            done->Set();
        return;
    }
    if (done)
        running->done_.push_back(done);
    running->stopping_ = true;
    running->Wake();
}

void TimerThread::Run()
{
    PostTrace({"H323\tTimerThread::Run - started timer thread\r\n"});
    std::uint32_t counted = clock_.Milliseconds();
    std::uint32_t wait = TickAll(0, counted);
    while (!stopping_) {
        try {
            // The wait counts from the reading the timers were ticked at.
            clock_.Wait(wake_, counted, wait);
            if (stopping_)
                break;
            // Every millisecond since the last count is counted, whenever the
            // thread was woken, so frequent wake-ups delay no timer.
            const std::uint32_t now = clock_.Milliseconds();
            const std::uint32_t elapsed = now - counted;
            counted = now;
            wait = TickAll(elapsed, now);
        } catch (const std::exception& error) {
            // The thread stays while timers need it; the next wake-up counts again.
            Trace("H323", "TimerThread::Run", "failed: %s", error.what());
        }
    }
    PostTrace({"H323\tTimerThread::Run - exiting timer thread\r\n"});
}

std::uint32_t TimerThread::TickAll(std::uint32_t elapsed, std::uint32_t now)
{
    ctl::ScopedLock guard(lock_);
    // A handler may add and remove timers: this round ticks the timers
    // registered when it began that are still registered when their turn comes.
    const std::vector<Timer*> round = timers_;
    std::uint32_t wait = Timer::Idle;
    for (Timer* timer : round) {
        if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end())
            continue;
        wait = std::min(wait, timer->Tick(elapsed, now));
    }
    return wait;
}

}  // namespace h323
