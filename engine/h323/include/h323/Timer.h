#pragma once

#include <cstdint>
#include <mutex>

namespace h323 {

class TimerThread;

// What a timer calls when it expires, on the timer thread.
class TimerOwner {
public:
    virtual void HandleTimeout() = 0;

protected:
    ~TimerOwner() = default;
};

// A time-out of the call stack. Every timer of the process is counted down by
// the one timer thread, which calls the timer's owner when it expires; a
// one-shot timer then becomes idle, a periodic one starts its interval again.
//
// Constructing a timer registers it with the timer thread (starting the thread
// when none runs); destroying it stops and unregisters it, waiting for a
// time-out handler that is running on the timer thread. A handler may start,
// stop, create and destroy timers, its own included.
class Timer {
public:
    // Remaining time of an idle timer, and Tick's answer for "never due".
    static constexpr std::uint32_t Idle = 0xFFFFFFFF;

    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetInterval(std::uint32_t milliseconds);
    std::uint32_t Interval() const;
    void SetOneShot(bool oneShot);
    bool OneShot() const;
    void SetOwner(TimerOwner* owner);

    // Runs the timer for its full interval from now, also when it runs already.
    bool Start();
    // Makes the timer idle.
    bool Stop();
    // Stops the timer for good and takes it off the timer thread, waiting for
    // its handler should that run on another thread. An owner that derives
    // from TimerOwner calls it first in its destructor, so that no handler
    // runs on it while it is taken apart. Harmless when done before.
    void Release();

    bool IsRunning() const;
    // Milliseconds left; Idle while the timer is idle.
    std::uint32_t Remaining() const;

    // Counts the milliseconds down on a running timer and calls the owner when it
    // expires. Answers the milliseconds until the timer is due (as it stands after
    // the owner's handler), Idle when it is not running.
    std::uint32_t Tick(std::uint32_t elapsed);

private:
    friend class TimerThread;

    // Tick on the timer thread, whose count of the time reached `now`: a timer
    // not counted since its start is charged the time since its start instead,
    // so it expires neither early nor late.
    std::uint32_t Tick(std::uint32_t elapsed, std::uint32_t now);
    std::uint32_t Count(std::uint32_t elapsed, const std::uint32_t* now);
    void Wake();

    // Start and Stop come from the call threads while the timer thread counts,
    // so the fields have a lock of their own, never held while an owner runs.
    mutable std::mutex lock_;
    std::uint32_t interval_ = 0;
    bool oneShot_ = true;
    std::uint32_t remaining_ = Idle;
    TimerOwner* owner_ = nullptr;
    std::uint32_t running_ = 0;
    bool fresh_ = false;
    std::uint32_t startedAt_ = 0;

    // The thread this timer is registered with; it runs while the timer exists.
    TimerThread* thread_ = nullptr;
    // Set by a handler's Tick while the owner runs, so that a handler that
    // destroys its own timer is noticed.
    bool* destroyed_ = nullptr;
};

}  // namespace h323
