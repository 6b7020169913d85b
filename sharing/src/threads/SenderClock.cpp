/*
 * Gives the sender its time and its timed wait through one interface, so that a test can put its
 * own clock in place of the steady one.
 */
#include "glimra/threads/SenderClock.h"

#include <atomic>
#include <chrono>

namespace glimra {

namespace {

class SteadyClock : public SenderClock {
public:
    std::uint64_t NowMs() override
    {
        // The steady clock does not follow changes of the system time, so periods cannot jump.
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }

    bool WaitFor(ctl::Event& event, std::uint32_t timeoutMs) override
    {
        return event.Wait(timeoutMs) == ctl::WaitObject0;
    }
};

SteadyClock steadyClock;
std::atomic<SenderClock*> testClock{nullptr};

}  // namespace

SenderClock& SenderClock::Current()
{
    SenderClock* clock = testClock.load();
    return clock != nullptr ? *clock : steadyClock;
}

void SenderClock::SetForTesting(SenderClock* clock)
{
    testClock = clock;
}

}  // namespace glimra
