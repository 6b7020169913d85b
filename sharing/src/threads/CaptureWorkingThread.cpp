/*
 * Sends the queued data on a thread of its own: jobs from the queue fill the shaper, and the
 * shaper passes bytes to the capture interface at the approved rate. Each round of Run waits for a
 * job or for the shaper's next period, whichever comes first. A stop job, or a queue that refuses
 * to open, sets stop_ and ends the loop.
 */
#include "glimra/threads/CaptureWorkingThread.h"

#include <memory>

#include "glimra/interface/CaptureInterface.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"
#include "glimra/threads/Job.h"
#include "glimra/threads/JobQueue.h"
#include "glimra/threads/SenderClock.h"

namespace glimra {

CaptureWorkingThread::CaptureWorkingThread(CaptureInterface& capture, JobQueue& queue, SenderClock& clock)
    : capture_(capture),
      queue_(queue),
      clock_(clock),
      shaper_([this](unsigned long handle, const void* data, std::uint32_t length) {
          PostTrafficLog(LogCode::kBytesSent, length);
          if (capture_.EngineAttached()) capture_.TransmitData(handle, data, length);
      })
{
}

void CaptureWorkingThread::OnStart()
{
    PostLog(LogCode::kSenderStarted);
    if (!queue_.Open()) stop_ = true;
}

void CaptureWorkingThread::Run()
{
    while (!stop_) {
        // After a timeout the queue is not looked at; the round just pumps.
        if (clock_.WaitFor(queue_.JobAvailable(), shaper_.WaitTime(clock_.NowMs()))) TakeJobs();
        if (stop_) break;
        shaper_.Pump(clock_.NowMs());
    }
}

void CaptureWorkingThread::OnStop()
{
    PostLog(LogCode::kSenderStopped);
    // Bytes still waiting are dropped with the thread object.
    queue_.Close();
    capture_.WorkerThreadIsDead();
}

void CaptureWorkingThread::TakeJobs()
{
    // Several pushes may leave the event set just once, so one wake empties the whole queue.
    while (!stop_) {
        std::unique_ptr<Job> job(queue_.Pop());
        if (job == nullptr) return;
        job->Execute(*this);
        if (!job->IsDisposable()) (void)job.release();
    }
}

void CaptureWorkingThread::OnSendMessageJob(SendMessageJob& job)
{
    const auto& bytes = job.Bytes();
    if (!shaper_.Append(job.Handle(), bytes.data, bytes.size)) capture_.DropConnection(job.Handle());
}

void CaptureWorkingThread::OnThreadJob(ThreadJob& job)
{
    switch (job.Type()) {
    case ThreadJob::kStop:
        stop_ = true;
        break;
    case ThreadJob::kMaxBandwidth: {
        Shaping shaping = ShapingForBandwidth(job.Value());
        shaper_.SetShaping(shaping);
        // The rate told here can differ from the one asked for: above 20 units the rule puts
        // kMaxApprovedRate in its place.
        capture_.SetApprovedBandwidth(shaping.rate);
        break;
    }
    default:
        break;
    }
}

}  // namespace glimra
