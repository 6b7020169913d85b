#pragma once

#include <cstdint>

namespace ctl {
class Event;
}

namespace h323 {

// The call stack's time: a millisecond clock that goes on while the process
// sleeps, the current UTC time, and the waits that the timer thread measures with
// them. Tests replace it with SetStackClock, so that timers run on a clock the
// test moves.
class StackClock {
public:
    virtual ~StackClock() = default;

    // Milliseconds on a monotonic clock, wrapping at 32 bits; only differences
    // count.
    virtual std::uint32_t Milliseconds() = 0;
    // The current UTC time in 100-nanosecond units since 1 January 1601.
    virtual std::uint64_t FileTime() = 0;
    // Waits until the event is set or the milliseconds have passed on this clock
    // since it read `from` (ctl::Infinite: no limit); ctl::WaitObject0 or
    // ctl::WaitTimeout. Counting from a reading taken before, the wait does not
    // grow by the time spent between that reading and the call.
    virtual std::uint32_t Wait(ctl::Event& event, std::uint32_t from, std::uint32_t milliseconds) = 0;
};

// The clock in use: the system's, unless a test has put its own in place.
StackClock& GetStackClock();
// Puts the clock in place (null: the system's again) and returns the one it
// replaces. The clock must outlive every use, the timer thread's included.
StackClock* SetStackClock(StackClock* clock);

}  // namespace h323
