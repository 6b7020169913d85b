#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "ctl/Event.h"
#include "platform/msgloop/Message.h"

namespace corvex {

// Ends the engine's message loop once the lock count has stayed at zero for the
// idle time: each time the count falls to zero the monitor waits again, and it
// quits only when the wait ran out with no new activity and still no lock.
class IdleMonitor {
public:
    static constexpr std::uint32_t IdleTimeMs = 5000;

    // lockCount is read on the monitor's thread.
    IdleMonitor(std::function<std::int32_t()> lockCount, std::uint32_t idleMs = IdleTimeMs);
    ~IdleMonitor();
    IdleMonitor(const IdleMonitor&) = delete;
    IdleMonitor& operator=(const IdleMonitor&) = delete;

    // Starts the monitor for the loop of the given thread, which gets WM_QUIT.
    void Start(platform::msgloop::ThreadId mainThread);
    // The lock count fell to zero.
    void Activity();

private:
    void Run(platform::msgloop::ThreadId mainThread);

    std::function<std::int32_t()> lockCount_;
    std::uint32_t idleMs_;
    ctl::Event shutdown_;
    std::atomic<bool> activity_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace corvex
