#pragma once

#include <cstdint>
#include <functional>

#include "ctl/Thread.h"

class Job;
class NetworkConnection;

// The worker thread of one connection: it runs the connection's jobs one after
// the other, calls OnSignal when the connection's signal event is set and OnIdle
// when the connection's idle time-out passes without either. When it stops it
// deletes its connection, and then itself.
class ProcessJob : public ctl::Thread {
public:
    explicit ProcessJob(NetworkConnection* connection) : connection_(connection) {}

    NetworkConnection& Connection() { return *connection_; }
    // Makes the loop end after the job that is running.
    void Stop() { stop_ = true; }

protected:
    void Run() override;
    void OnStop() override;

private:
    void RunJob(Job& job);

    NetworkConnection* connection_;
    bool stop_ = false;
};

// Owners start and stop a worker by pushing a job and then looking every 200 ms
// whether the worker has registered or cleared itself. The look gives up after
// the bound, so an owner whose worker never runs fails instead of hanging.
inline constexpr std::uint32_t WorkerPollIntervalMs = 200;
inline constexpr std::uint32_t WorkerWaitBoundMs = 30000;
bool WaitForWorker(const std::function<bool()>& done, std::uint32_t boundMs = WorkerWaitBoundMs);
