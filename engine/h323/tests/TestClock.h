#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ctl/Event.h"
#include "h323/StackClock.h"

namespace h323::testing {

// A stack clock that stands still until the test moves it. The timer thread
// waits on it; Settle and Advance return only once that thread has taken in
// everything that happened before the call (a wake-up, the new time, the
// handlers that became due) and sleeps again, so a test never waits on the wall
// clock. Settle and Advance expect one timer thread to be running.
class TestClock : public StackClock {
public:
    std::uint32_t Milliseconds() override;
    std::uint64_t FileTime() override;
    std::uint32_t Wait(ctl::Event& event, std::uint32_t from, std::uint32_t milliseconds) override;

    void SetFileTime(std::uint64_t fileTime);
    void Advance(std::uint32_t milliseconds);
    void Settle();
    // While held, a waiter that was woken does not return from Wait; Release
    // lets it go.
    void Hold();
    void Release();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    ctl::Event moved_{false, false};
    std::uint32_t now_ = 1000;
    std::uint64_t fileTime_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t seen_ = 0;
    bool asleep_ = false;
    bool held_ = false;
};

}  // namespace h323::testing
