#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/Thread.h"

namespace h323 {

class StackClock;
class Timer;

// The thread that drives every h323::Timer of the process. It sleeps until the
// earliest running timer is due or until it is woken (a timer started, stopped,
// registered or unregistered), counts the elapsed milliseconds down on every
// timer and calls the owners of those that expire.
//
// The thread lives while any timer is registered: the first timer starts it,
// the last one's destruction ends it, and a timer made while a thread is ending
// gets a fresh thread. It measures time on the stack clock in use when it starts.
class TimerThread : public ctl::Thread {
public:
    ~TimerThread() override;

    // Asks the thread to end (the endpoint does so when it goes). It ends only
    // when no timer is registered; the done event, when given, is set once the
    // thread is gone, or at once when there is no thread to end or timers still
    // need it.
    static void Stop(ctl::Event* done);

protected:
    void Run() override;

private:
    friend class Timer;

    TimerThread();

    // Registers the timer with the running thread, starting one when none runs
    // or the running one is ending; null when no thread could be started.
    static TimerThread* Register(Timer* timer);
    // Unregisters the timer, once no handler of it runs any more; the last
    // timer's going ends the thread.
    void Unregister(Timer* timer);
    void Wake() { wake_.Set(); }
    StackClock& Clock() const { return clock_; }

    // Ticks every registered timer; the milliseconds until the next one is due.
    std::uint32_t TickAll(std::uint32_t elapsed, std::uint32_t now);

    StackClock& clock_;
    std::vector<Timer*> timers_;
    // Held while the timers are counted and their owners run; recursive, so a
    // handler may create and destroy timers.
    ctl::CriticalSection lock_;
    ctl::Event wake_{false, false};
    // The fields below change under the process-wide registration lock.
    std::atomic<bool> stopping_{false};
    std::uint32_t timerCount_ = 0;
    std::vector<ctl::Event*> done_;
};

}  // namespace h323
