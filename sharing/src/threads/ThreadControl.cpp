#include "glimra/threads/ThreadControl.h"

#include "platform/msgloop/MessageLoop.h"

namespace glimra {

ThreadControl::ThreadControl() : ended_(true, true) {}

bool ThreadControl::BeginStart()
{
    std::lock_guard guard(lock_);
    if (running_) return false;
    running_ = true;
    stopRequested_ = false;
    id_ = 0;
    ended_.Reset();
    return true;
}

void ThreadControl::RequestStop()
{
    std::uint32_t id;
    {
        std::lock_guard guard(lock_);
        if (!running_) return;
        stopRequested_ = true;
        id = id_;
    }
    // A post to a thread that has just ended finds no queue and is lost
    // without harm.
    if (id != 0) platform::msgloop::PostThreadMessage(id, platform::msgloop::WM_QUIT, 0, 0);
}

void ThreadControl::WaitEnded()
{
    ended_.Wait();
    // The ending thread signals under the lock: once it is free, that thread
    // no longer touches this control, which the caller may then destroy.
    std::lock_guard guard(lock_);
}

bool ThreadControl::Started(std::uint32_t threadId)
{
    std::lock_guard guard(lock_);
    id_ = threadId;
    return stopRequested_;
}

bool ThreadControl::StopRequested() const
{
    std::lock_guard guard(lock_);
    return stopRequested_;
}

void ThreadControl::Ended()
{
    // The end is announced under the lock: an owner that finds the thread no
    // longer running may destroy this control at once, the event with it, so
    // nothing of it may be touched after running_ reads false.
    std::lock_guard guard(lock_);
    id_ = 0;
    running_ = false;
    ended_.Set();
}

bool ThreadControl::Running() const
{
    std::lock_guard guard(lock_);
    return running_;
}

}  // namespace glimra
