#include "corvex/shell/IdleMonitor.h"

#include "platform/msgloop/MessageLoop.h"

namespace corvex {

IdleMonitor::IdleMonitor(std::function<std::int32_t()> lockCount, std::uint32_t idleMs)
    : lockCount_(std::move(lockCount)), idleMs_(idleMs), shutdown_(false, false)
{
}

IdleMonitor::~IdleMonitor()
{
    stopping_ = true;
    shutdown_.Set();
    if (thread_.joinable())
        thread_.join();
}

void IdleMonitor::Start(platform::msgloop::ThreadId mainThread)
{
    thread_ = std::thread([this, mainThread] { Run(mainThread); });
}

void IdleMonitor::Activity()
{
    activity_ = true;
    shutdown_.Set();
}

void IdleMonitor::Run(platform::msgloop::ThreadId mainThread)
{
    for (;;) {
        shutdown_.Wait();
        if (stopping_)
            return;
        do {
            activity_ = false;
        } while (shutdown_.Wait(idleMs_) == ctl::WaitObject0 && !stopping_);
        if (stopping_)
            return;
        if (!activity_ && lockCount_() == 0)
            break;
    }
    platform::msgloop::PostThreadMessage(mainThread, platform::msgloop::WM_QUIT, 0, 0);
}

}  // namespace corvex
