#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "ctl/Event.h"
#include "platform/msgloop/Window.h"

namespace corvex {

// Ends the engine's message loop once the lock count has stayed at zero for the
// idle time: each time the count falls to zero the monitor waits again, and it
// asks the loop to end only when the wait ran out with no new activity and
// still no lock.
//
// The loop's own thread has the last word: objects are made on that thread,
// so a client's call that it served after the monitor looked (one the bus held
// back while the engine started, or one that came in between) must keep the
// engine. The request is withdrawn there when anything happened since the
// monitor looked, and WM_QUIT is posted only when nothing did.
class IdleMonitor {
public:
    static constexpr std::uint32_t IdleTimeMs = 5000;

    // Runs on the loop's thread when the monitor found the engine idle, with
    // a test of whether it is idle still (no activity since, no lock); true
    // when the engine leaves. The program serves the calls it holds and gives
    // its name back in here, so that no client reaches an engine that leaves.
    using Leave = std::function<bool(const std::function<bool()>& stillIdle)>;

    // lockCount is read on the monitor's thread and on the loop's.
    IdleMonitor(std::function<std::int32_t()> lockCount, std::uint32_t idleMs = IdleTimeMs);
    ~IdleMonitor();
    IdleMonitor(const IdleMonitor&) = delete;
    IdleMonitor& operator=(const IdleMonitor&) = delete;

    // Starts the monitor for the loop of the calling thread, which gets
    // WM_QUIT when the engine leaves; without `leave` it leaves as soon as
    // the loop finds it idle still.
    void Start(Leave leave = {});
    // The lock count fell to zero, or the engine became reachable: the idle
    // time counts from now.
    void Activity();

private:
    void Run();
    // On the loop's thread: the monitor found the engine idle at `generation`.
    void OnIdle(std::uint64_t generation);
    bool Idle(std::uint64_t generation) const;

    std::function<std::int32_t()> lockCount_;
    std::uint32_t idleMs_;
    Leave leave_;
    ctl::Event shutdown_;
    // Counts the activities, so that the loop's thread can tell whether one
    // came after the monitor looked.
    std::atomic<std::uint64_t> generation_ = 0;
    std::atomic<bool> stopping_ = false;
    std::unique_ptr<platform::msgloop::Window> window_;
    std::thread thread_;
};

}  // namespace corvex
