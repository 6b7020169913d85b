/*
 * Jobs for the sender thread; Execute calls the sender's handler for the job's own type, so the
 * sender can run a job without knowing its type.
 */
#include "glimra/threads/Job.h"

#include "glimra/threads/CaptureWorkingThread.h"

namespace glimra {

SendMessageJob::SendMessageJob(unsigned long handle, const void* data, unsigned long length)
    : handle_(handle), bytes_(std::make_unique<ctl::MemoryBuffer>(data, static_cast<std::uint32_t>(length)))
{
}

void SendMessageJob::Execute(CaptureWorkingThread& sender)
{
    sender.OnSendMessageJob(*this);
}

void ThreadJob::Execute(CaptureWorkingThread& sender)
{
    sender.OnThreadJob(*this);
}

}  // namespace glimra
