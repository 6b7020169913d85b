#include "corvex/shell/IdleMonitor.h"

#include <exception>

#include "ctl/ReportCenter.h"
#include "corvex/log/LogInfo.h"
#include "platform/msgloop/MessageLoop.h"

namespace corvex {

namespace {

// The monitor's message to its window on the loop's thread: the engine was
// idle at the generation in wParam.
constexpr std::uint32_t kFoundIdle = platform::msgloop::WM_USER + 1;

}  // namespace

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
    // Only now: the monitor's thread posts to it until it has ended.
    window_.reset();
}

void IdleMonitor::Start(Leave leave)
{
    leave_ = std::move(leave);
    window_ = std::make_unique<platform::msgloop::Window>([this](const platform::msgloop::Message& message) {
        if (message.message == kFoundIdle)
            OnIdle(static_cast<std::uint64_t>(message.wParam));
        return std::intptr_t{0};
    });
    thread_ = std::thread([this] {
        try {
            Run();
        } catch (const std::exception& error) {
            // Nothing ends an idle engine any more: it stays until the bus
            // goes, and the log says why.
            ctl::String text;
            text.Format("The idle monitor ended: %s", error.what());
            ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5100, text));
        }
    });
}

void IdleMonitor::Activity()
{
    ++generation_;
    shutdown_.Set();
}

bool IdleMonitor::Idle(std::uint64_t generation) const
{
    return generation_.load() == generation && lockCount_() == 0;
}

void IdleMonitor::Run()
{
    for (;;) {
        shutdown_.Wait();
        for (;;) {
            // As long as the event comes within the idle time (another
            // object came and went), the idle time starts again.
            std::uint64_t seen = 0;
            do {
                if (stopping_)
                    return;
                seen = generation_.load();
            } while (shutdown_.Wait(idleMs_) == ctl::WaitObject0);
            if (stopping_)
                return;
            if (!Idle(seen))
                break;  // a lock is held: wait until it falls to zero again
            // The loop's thread decides. A post that fails (a full queue) is
            // tried again after another idle time.
            if (platform::msgloop::PostMessage(window_->handle(), kFoundIdle, static_cast<std::uintptr_t>(seen), 0))
                break;
        }
    }
}

void IdleMonitor::OnIdle(std::uint64_t generation)
{
    // An object made since the monitor looked keeps the engine; one that came
    // and went started a new idle time, which the monitor is counting.
    const auto stillIdle = [this, generation] { return Idle(generation); };
    if (!stillIdle())
        return;
    if (!leave_ || leave_(stillIdle)) {
        platform::msgloop::PostQuitMessage(0);
        return;
    }
    // Stayed, yet idle: the idle time starts again, so that the engine still
    // leaves once nobody uses it.
    if (stillIdle())
        Activity();
}

}  // namespace corvex
