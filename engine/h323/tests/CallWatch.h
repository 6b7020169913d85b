/*
 * Lets a test thread wait for what happens to its calls on other threads. The endpoint creates
 * connections that share its one log, and the overridden callbacks of both write to that log under
 * its mutex. A test starts a call, then blocks in WaitUntil until the counts it needs are reached
 * or the time limit passes.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "testbed/common/Patience.h"

namespace h323::testing {

using namespace std::chrono_literals;

// What a test watches of its calls: Connect arriving, and each call's end with
// its reason and the state it ended in.
struct CallLog {
    std::mutex lock;
    std::condition_variable changed;
    int connects = 0;
    int established = 0;
    int deleted = 0;
    // The connection's thread count when it was deleted: 0 unless a thread still ran in it.
    std::vector<int> threadsAtDeletion;
    ctl::String forwardedTo;
    std::vector<std::uint32_t> reasons;
    std::vector<std::uint32_t> states;

    // The predicate runs with the lock held, so it can read the fields directly but must not lock
    // the log itself. On timeout the result is the predicate's final value.
    template <typename Predicate>
    bool WaitUntil(Predicate predicate)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, testbed::Patience, predicate);
    }
};

class WatchedConnection : public H323Connection {
public:
    WatchedConnection(H323EndPoint& endpoint, std::uint32_t callReference, CallLog& log)
        : H323Connection(endpoint, callReference, false, false), log_(log)
    {
    }
    ~WatchedConnection() override
    {
        // Runs before the base destructor, so the thread count can still be read.
        std::lock_guard guard(log_.lock);
        log_.threadsAtDeletion.push_back(ThreadCount());
        ++log_.deleted;
        log_.changed.notify_all();
    }
    bool OnOutgoingCall(const H323SignalPDU& connect) override
    {
        // The base handles the Connect before the lock is taken; a refused Connect is counted too.
        const bool accepted = H323Connection::OnOutgoingCall(connect);
        std::lock_guard guard(log_.lock);
        ++log_.connects;
        log_.changed.notify_all();
        return accepted;
    }
    void CleanUpOnCallEnd() override
    {
        {
            // Records the state before the base clean-up can change it. The inner block frees the
            // non-recursive mutex first, so callbacks during clean-up can lock it.
            std::lock_guard guard(log_.lock);
            log_.states.push_back(GetConnectionState());
        }
        H323Connection::CleanUpOnCallEnd();
    }

private:
    CallLog& log_;
};

class WatchedEndPoint : public H323EndPoint {
public:
    // Shuts down here, while the log and these overrides still exist; by the base destructor both
    // are gone.
    ~WatchedEndPoint() override { ShutDown(); }
    H323Connection* CreateConnection(std::uint32_t callReference, void*, H323Transport*, H323SignalPDU*) override
    {
        return new WatchedConnection(*this, callReference, log);
    }
    bool OnCallForwarded(H323Connection&, const ctl::String& party, const H323SignalPDU&) override
    {
        std::lock_guard guard(log.lock);
        log.forwardedTo = party;
        return acceptForward;
    }
    void OnCallEstablished(H323Connection&, const ctl::String&) override
    {
        std::lock_guard guard(log.lock);
        ++log.established;
        log.changed.notify_all();
    }
    void OnCallFinished(H323Connection& connection, const ctl::String&) override
    {
        std::lock_guard guard(log.lock);
        log.reasons.push_back(connection.GetCallEndReason());
        log.changed.notify_all();
    }
    CallLog log;
    bool acceptForward = false;
};

}  // namespace h323::testing
