#pragma once

#include <cstdint>
#include <functional>

#include "ctl/Thread.h"

namespace corvex {

class Job;
class NetworkConnection;

// The worker thread of one connection: it runs the connection's jobs one after
// the other, calls OnSignal when the connection's signal event is set and OnIdle
// when the connection's idle time-out passes without either. When it stops it
// deletes its connection, and then itself.
class ProcessJob : public ctl::Thread {
public:
    explicit ProcessJob(NetworkConnection* connection);
    ~ProcessJob() override;

    // Waits until every worker of the process has deleted its connection and
    // itself, at most the time given; false when some still run then. Called
    // once the owners have let go of their connections, before the process
    // ends: a worker that still ran could use what the exit destroys.
    static bool JoinAll(std::uint32_t timeoutMs);

    NetworkConnection& Connection() { return *connection_; }
    // Makes the loop end after the job that is running.
    void Stop() { stop_ = true; }
    // Runs the job, reporting what it throws.
    void RunJob(Job& job);
    // Runs the queued jobs in order (and those they queue) until the queue is
    // empty; false once a job has stopped the worker. The worker's loop calls
    // it when woken; the maker of a connection without a worker calls it on
    // an unstarted ProcessJob.
    bool RunQueued();
    // Takes every job left in the queue once the worker stops: those that
    // must run at a close run, the disposable ones are deleted.
    void DropQueued();

protected:
    void Run() override;
    void OnStop() override;

private:
    // Runs the work, reporting what it throws.
    void RunGuarded(const std::function<void()>& work);

    NetworkConnection* connection_;
    bool stop_ = false;
};

}  // namespace corvex
