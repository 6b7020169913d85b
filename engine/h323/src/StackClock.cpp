/*
 * Gives the stack its time: a millisecond counter, wall-clock time in 100-nanosecond units since
 * 1601, and waits measured from an earlier reading. The built-in clock serves until another is
 * installed.
 */
#include "h323/StackClock.h"

#include <atomic>
#include <chrono>

#include "ctl/Event.h"
#include "ctl/Network.h"

namespace h323 {

namespace {

// 1 January 1601 to 1 January 1970, in 100-nanosecond units.
constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ULL;

class SystemClock final : public StackClock {
public:
    std::uint32_t Milliseconds() override { return ctl::GetTickCount(); }

    std::uint64_t FileTime() override
    {
        const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
        const auto units = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
            since1970);
        return kFileTimeOfUnixEpoch + static_cast<std::uint64_t>(units.count());
    }

    std::uint32_t Wait(ctl::Event& event, std::uint32_t from, std::uint32_t milliseconds) override
    {
        if (milliseconds == ctl::Infinite)
            return event.Wait(milliseconds);
        // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms. Of 100 ms with 30 spent, 70 are waited; an overdue wait becomes 0.
        const std::uint32_t spent = Milliseconds() - from;
        return event.Wait(spent >= milliseconds ? 0 : milliseconds - spent);
    }
};

SystemClock systemClock;
std::atomic<StackClock*> clockInUse{nullptr};

}  // namespace

StackClock& GetStackClock()
{
    StackClock* clock = clockInUse.load();
    return clock ? *clock : systemClock;
}

// Returns the clock installed before, so that a caller can put it back; null selects the built-in
// one.
StackClock* SetStackClock(StackClock* clock)
{
    return clockInUse.exchange(clock);
}

}  // namespace h323
