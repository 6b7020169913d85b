#pragma once

#include <cstdint>

#include "ctl/Event.h"

namespace glimra {

// The time base of the sender thread: a clock and the wait for jobs. Tests put
// a fake in its place, so that the shaping can be checked without real time.
class SenderClock {
public:
    virtual ~SenderClock() = default;

    // Milliseconds on a steady clock.
    virtual std::uint64_t NowMs() = 0;
    // Waits for the event at most timeoutMs (ctl::Infinite: without limit);
    // true when it was signalled.
    virtual bool WaitFor(ctl::Event& event, std::uint32_t timeoutMs) = 0;

    // The clock a new sender takes: the real one, or the one a test set.
    static SenderClock& Current();
    // Sets the clock of the senders started from now on; none restores the
    // real clock.
    static void SetForTesting(SenderClock* clock);
};

}  // namespace glimra
