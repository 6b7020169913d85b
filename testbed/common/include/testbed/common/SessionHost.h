#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ctl/NetworkChannel.h"
#include "testbed/common/DoubleSession.h"

namespace testbed {

class DoubleSession;
class FaultSwitch;

// The connections of a service double: a listener on loopback that makes a
// session of each connection it accepts, the sessions it owns, how many have
// ended, and the lock and wake-up the double's own records share with them, so
// that a wait sees connections and records change alike. A session that has
// ended is closed and deleted by the host's own thread, so that a long run
// keeps no descriptor, thread or memory of the connections it served.
class SessionHost {
public:
    using MakeSession = std::function<std::unique_ptr<DoubleSession>()>;

    explicit SessionHost(MakeSession makeSession);
    ~SessionHost();
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    // Listens on a free loopback port (or the one given): directly, or with a
    // tunnel channel above 0 as that channel of a TP tunnel on the port. Throws
    // ctl::NetworkException when it cannot listen.
    void Start(std::uint16_t tunnelChannel, std::uint16_t port = 0);
    // The TCP port clients connect to.
    std::uint16_t Port() const { return port_; }
    // No new session after the listener is gone; then every session closes
    // before it is destroyed, so no handler runs on a half-destroyed double.
    // The double calls it first thing in its destructor.
    void Stop();

    // How many connections were accepted so far.
    std::size_t Connections();
    // How many connections have ended, closed by either side.
    std::size_t Closes();
    // Sessions not yet deleted (ended ones wait for the host's thread).
    std::size_t Sessions();
    void RecordClose();

    // The faults the sessions commit when told to; null: none. Set before
    // Start.
    void SetFaults(FaultSwitch* faults) { faults_ = faults; }
    FaultSwitch* Faults() const { return faults_; }
    // Closes every open connection; how many it closed.
    std::size_t DropAll();
    // Sends what a stall held back on every open connection.
    void ReleaseHeld();
    // Called on the host's thread after it deleted sessions that ended, so
    // that a double whose waits run on another host's lock can wake them.
    // Set before Start.
    void OnReleased(std::function<void()> released) { released_ = std::move(released); }

    // Makes the change under the lock and wakes the waiters.
    template <class Change>
    void Update(Change&& change)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            change();
        }
        changed_.notify_all();
    }
    // Wakes the waiters after a change they may look for; the lock is taken so
    // that no waiter misses it between its check and its wait.
    void NoteChange()
    {
        Update([] {});
    }
    // Waits until the condition holds (checked after every change), at most
    // the time given; true when it holds. The condition runs under the lock.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

    // Recursive, so that a wait can look at its condition, which reads the
    // double, under the lock it waits with: no change can fall in between.
    std::recursive_mutex& Lock() { return lock_; }

    // Every session, under the lock; `Session` is the type the double makes.
    template <class Session>
    void ForEach(const std::function<void(Session&)>& action)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (auto& session : sessions_)
            action(static_cast<Session&>(*session));
    }

private:
    class Listener;

    // The host's thread: deletes each session that ended.
    void Reap();

    MakeSession makeSession_;
    std::function<void()> released_;
    std::unique_ptr<Listener> listener_;
    std::uint16_t port_ = 0;
    FaultSwitch* faults_ = nullptr;
    std::recursive_mutex lock_;
    std::condition_variable_any changed_;
    std::vector<std::unique_ptr<DoubleSession>> sessions_;
    std::size_t accepted_ = 0;
    std::size_t closes_ = 0;
    // Ended sessions the host's thread is deleting now.
    std::size_t releasing_ = 0;
    bool stopping_ = false;
    std::thread reaper_;
};

}  // namespace testbed
