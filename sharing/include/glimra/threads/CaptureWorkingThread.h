#pragma once

#include "ctl/Thread.h"
#include "glimra/threads/BandwidthShaper.h"

namespace glimra {

class CaptureInterface;
class JobQueue;
class SendMessageJob;
class SenderClock;
class ThreadJob;

// The sender thread of a sharing run: takes the jobs of the job queue and
// hands the bytes to the engine's TransmitData at the allowed bandwidth.
class CaptureWorkingThread : public ctl::Thread {
public:
    CaptureWorkingThread(CaptureInterface& capture, JobQueue& queue, SenderClock& clock);

    void OnSendMessageJob(SendMessageJob& job);
    void OnThreadJob(ThreadJob& job);

protected:
    void OnStart() override;
    void Run() override;
    void OnStop() override;

private:
    void TakeJobs();

    CaptureInterface& capture_;
    JobQueue& queue_;
    SenderClock& clock_;
    BandwidthShaper shaper_;
    bool stop_ = false;
};

}  // namespace glimra
