#pragma once

#include <cstdint>

#include "ctl/SynchronizationObject.h"

namespace ctl {

// A signal that threads wait for. An auto-reset event lets one waiter through
// per Set and clears itself; a manual-reset event stays set, letting every
// waiter through, until Reset.
class Event : public SynchronizationObject {
public:
    Event(bool initialState, bool manualReset);
    ~Event() override;

    void Set();
    void Reset();
    // WaitObject0 when the event was (or became) set, WaitTimeout when the time
    // ran out first; Infinite waits as long as it takes.
    std::uint32_t Wait(std::uint32_t timeoutMs = Infinite);

    WaitHandle handle = nullptr;
};

}  // namespace ctl
