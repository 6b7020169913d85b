#include "corvex/jobs/ProcessJob.h"

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ctl/MultipleObjectsLock.h"
#include "ctl/ReportCenter.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogInfo.h"
#include "corvex/jobs/NetworkConnection.h"

namespace corvex {

namespace {

// The workers that exist. Never destroyed, so that a worker ending during exit
// still finds it.
struct Workers {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t count = 0;
};

Workers& LiveWorkers()
{
    static auto* const workers = new Workers;
    return *workers;
}

}  // namespace

ProcessJob::ProcessJob(NetworkConnection* connection) : connection_(connection)
{
    Workers& workers = LiveWorkers();
    std::lock_guard guard(workers.lock);
    ++workers.count;
}

// The last of the worker that touches the process's objects.
ProcessJob::~ProcessJob()
{
    Workers& workers = LiveWorkers();
    std::lock_guard guard(workers.lock);
    --workers.count;
    workers.ended.notify_all();
}

bool ProcessJob::JoinAll(std::uint32_t timeoutMs)
{
    Workers& workers = LiveWorkers();
    std::unique_lock guard(workers.lock);
    return workers.ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return workers.count == 0; });
}

// A job that throws is reported and the worker goes on with the next one: one
// bad message must not end a connection's thread.
void ProcessJob::RunJob(Job& job)
{
    RunGuarded([&] { job.Execute(*this); });
}

void ProcessJob::RunGuarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const ctl::Report& report) {
        ctl::ReportCenter::Dispatch(report);
    } catch (...) {
        ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5026, "ProcessJob::Run()",
                                            reinterpret_cast<std::uintptr_t>(connection_)));
    }
}

bool ProcessJob::RunQueued()
{
    while (Job* job = connection_->Queue().Pop()) {
        RunJob(*job);
        if (job->IsDisposable())
            delete job;
        if (stop_)
            return false;
    }
    return true;
}

void ProcessJob::DropQueued()
{
    while (Job* job = connection_->Queue().Pop()) {
        if (job->RunsAtClose())
            RunJob(*job);
        if (job->IsDisposable())
            delete job;
    }
}

void ProcessJob::Run()
{
    ctl::MultipleObjectsLock events(2);
    events.SetObject(0, connection_->Queue().Signal());
    events.SetObject(1, connection_->SignalEvent());
    // The worker starts inside the base constructor, before the derived
    // connection exists, so the first wait asks no virtual operation: it lasts
    // until the owner's first job arrives.
    bool constructed = false;
    while (!stop_) {
        const std::int32_t timeout = constructed ? connection_->GetIdleTimeout() : -1;
        constructed = true;
        const std::uint32_t time = timeout < 0 ? ctl::Infinite : static_cast<std::uint32_t>(timeout);
        // A connection that reads on its worker has its socket polled here,
        // after its jobs.
        const int fd = connection_->WorkerReadDescriptor();
        const pollfd socket{fd, POLLIN | POLLRDHUP, 0};
        short ready = 0;
        const std::uint32_t result =
            fd >= 0 ? events.WaitOrDescriptors(&socket, 1, time, &ready) : events.Wait(false, time);
        if (fd >= 0 && result == ctl::WaitObject0 + events.Count()) {
            RunGuarded([&] { connection_->OnWorkerReadable(ready); });
        } else if (result == ctl::WaitObject0) {
            if (!RunQueued())
                return;
        } else if (result == ctl::WaitObject0 + 1) {
            connection_->OnSignal();
        } else if (result == ctl::WaitTimeout) {
            connection_->OnIdle();
        }
    }
}

void ProcessJob::OnStop()
{
    // The channel goes first, while the whole connection still stands: a socket
    // handler still running may call any of the connection's operations.
    connection_->ReleaseChannel();
    // What a handler queued after the close took the queue (a connect that
    // completed meanwhile) goes as the close's own leftovers went; nothing can
    // queue more once the channel is released.
    DropQueued();
    delete connection_;
}

}  // namespace corvex
