#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace testbed {

// The faults a running double is told to commit, one command at a time:
//   drop      closes every client connection the double has open now
//   stall N   sends nothing for N seconds; what the double answered meanwhile
//             goes out after (not at all to a peer that left)
//   garble    the next frame or answer the double sends is garbled
//   refuse    the next request the double serves is refused the way its
//             protocol refuses
// Each is answered "ok", or "error TEXT" for a command it cannot take. The
// double gives the switch what drops its connections and what sends what a
// stall held back; the switch's own thread sends it once a stall is over.
class FaultSwitch {
public:
    using Clock = std::chrono::steady_clock;

    FaultSwitch() = default;
    ~FaultSwitch();
    FaultSwitch(const FaultSwitch&) = delete;
    FaultSwitch& operator=(const FaultSwitch&) = delete;

    // What `drop` does: closes the connections, returns how many it closed.
    void OnDrop(std::function<std::size_t()> drop);
    // Called on the switch's thread once a stall has run out.
    void OnStallEnd(std::function<void()> release);
    // Ends the switch's thread; the double calls it before its connections go,
    // so that no release runs on a half-stopped double.
    void Stop();

    // The reply to a fault command, or nothing when the line is none.
    std::optional<std::string> Command(const std::string& line);

    // Whether sends are held back now, and until when.
    bool Stalled() const;
    Clock::time_point StalledUntil() const;
    // True once after each `garble` (resp. `refuse`): the caller garbles its
    // next send (refuses its next request).
    bool TakeGarble() { return garble_.exchange(false); }
    bool TakeRefusal() { return refuse_.exchange(false); }

    // Bytes of the length given, not what a peer expects: the garbled frame.
    static std::string Garbage(std::size_t length);

private:
    void Watch();

    std::function<std::size_t()> drop_;
    std::function<void()> release_;
    std::atomic<Clock::rep> stallUntil_{0};
    std::atomic<bool> garble_{false};
    std::atomic<bool> refuse_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace testbed
