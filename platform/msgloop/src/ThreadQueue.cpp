#include "ThreadQueue.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Registry.h"

namespace platform::msgloop::detail {

namespace {

// Tags of the queue's own descriptors in the epoll set; watches use their ids,
// which start at 1 and never reach these.
constexpr std::uint64_t kEventTag = ~std::uint64_t{0};
constexpr std::uint64_t kTimerTag = ~std::uint64_t{0} - 1;

int Check(int result, const char* what) {
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

void AddToSet(int epollFd, int fd, std::uint32_t events, std::uint64_t tag) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    Check(::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev), "epoll_ctl");
}

// Unregisters a thread's queue, and the windows it still has, when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;

    ~QueueHolder() {
        if (!queue) {
            return;
        }
        auto& registry = Registry::Get();
        std::lock_guard lock(registry.mutex);
        auto it = registry.threads.find(queue->owner());
        if (it != registry.threads.end() && it->second.lock() == queue) {
            registry.threads.erase(it);
        }
        std::erase_if(registry.windows, [this](const auto& entry) { return entry.second.queue == queue; });
    }
};

thread_local QueueHolder t_holder;

}  // namespace

Registry& Registry::Get() {
    static Registry* registry = new Registry;
    return *registry;
}

ThreadQueue::ThreadQueue(ThreadId owner) : owner_(owner) {
    epollFd_ = Check(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
    eventFd_ = Check(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
    timerFd_ = Check(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create");
    AddToSet(epollFd_, eventFd_, EPOLLIN, kEventTag);
    AddToSet(epollFd_, timerFd_, EPOLLIN, kTimerTag);
}

ThreadQueue::~ThreadQueue() {
    ::close(timerFd_);
    ::close(eventFd_);
    ::close(epollFd_);
}

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
    if (!t_holder.queue) {
        auto queue = std::make_shared<ThreadQueue>(CurrentThreadId());
        auto& registry = Registry::Get();
        std::lock_guard lock(registry.mutex);
        registry.threads[queue->owner()] = queue;
        t_holder.queue = std::move(queue);
    }
    return t_holder.queue;
}

bool ThreadQueue::Post(const Message& message) {
    std::lock_guard lock(mutex_);
    if (posted_.size() >= kQueueLimit) {
        return false;
    }
    posted_.push_back(message);
    UpdateSignalsLocked();
    return true;
}

std::vector<Message> ThreadQueue::Purge(WindowHandle window) {
    std::vector<Message> purged;
    std::lock_guard lock(mutex_);
    for (auto it = posted_.begin(); it != posted_.end();) {
        if (it->window == window) {
            purged.push_back(*it);
            it = posted_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(timers_, [window](const Timer& t) { return t.window == window; });
    UpdateSignalsLocked();
    return purged;
}

void ThreadQueue::Quit(int exitCode) {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quitCode_ = exitCode;
    UpdateSignalsLocked();
}

bool ThreadQueue::Take(Message& message, bool wait) {
    // Posted messages go before descriptors, but a flood of them must not starve
    // the descriptors: these are looked at every few messages even then.
    constexpr unsigned kMessagesBetweenPolls = 16;
    bool pending;
    {
        std::lock_guard lock(mutex_);
        pending = !posted_.empty();
    }
    if (!pending || ++sincePoll_ >= kMessagesBetweenPolls) {
        sincePoll_ = 0;
        WaitOnce(0);
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (TakeLocked(message)) {
                return true;
            }
        }
        if (!wait) {
            return false;
        }
        WaitOnce(-1);
    }
}

bool ThreadQueue::TakeLocked(Message& message) {
    bool taken = false;
    if (!posted_.empty()) {
        message = posted_.front();
        posted_.pop_front();
        taken = true;
    } else if (quit_) {
        quit_ = false;
        message = Message{0, WM_QUIT, static_cast<std::uintptr_t>(quitCode_), 0};
        taken = true;
    } else {
        FireDueLocked(Clock::now());
        // The timer that fell due first goes first.
        Timer* first = nullptr;
        for (auto& timer : timers_) {
            if (timer.fired && (first == nullptr || timer.due < first->due)) {
                first = &timer;
            }
        }
        if (first != nullptr) {
            first->fired = false;
            message = Message{first->window, WM_TIMER, first->id, 0};
            taken = true;
        }
    }
    UpdateSignalsLocked();
    return taken;
}

void ThreadQueue::FireDueLocked(Clock::time_point now) {
    for (auto& timer : timers_) {
        if (!timer.fired && timer.due <= now) {
            timer.fired = true;
            // No catching up: a loop that was busy gets one WM_TIMER, and the
            // next one a full interval later.
            timer.due = now + timer.interval;
        }
    }
}

void ThreadQueue::UpdateSignalsLocked() {
    bool work = !posted_.empty() || quit_ ||
                std::any_of(timers_.begin(), timers_.end(), [](const Timer& t) { return t.fired; });
    if (work && !signalled_) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(eventFd_, &one, sizeof one);
        signalled_ = true;
    } else if (!work && signalled_) {
        std::uint64_t count;
        [[maybe_unused]] auto n = ::read(eventFd_, &count, sizeof count);
        signalled_ = false;
    }

    // The timerfd waits for the earliest timer that has no WM_TIMER waiting.
    Clock::time_point next = Clock::time_point::max();
    for (const auto& timer : timers_) {
        if (!timer.fired) {
            next = std::min(next, timer.due);
        }
    }
    if (next == armedFor_) {
        return;
    }
    armedFor_ = next;
    itimerspec spec{};
    if (next != Clock::time_point::max()) {
        // steady_clock is CLOCK_MONOTONIC on Linux, so its epoch is the timerfd's.
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
        if (ns <= 0) {
            ns = 1;
        }
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void ThreadQueue::WaitOnce(int timeoutMs) {
    epoll_event events[16];
    int n = ::epoll_wait(epollFd_, events, 16, timeoutMs);
    if (n < 0) {
        return;  // EINTR: the caller looks at the queue and waits again
    }
    for (int i = 0; i < n; ++i) {
        std::uint64_t tag = events[i].data.u64;
        if (tag == kEventTag) {
            continue;
        }
        if (tag == kTimerTag) {
            std::uint64_t expirations;
            [[maybe_unused]] auto r = ::read(timerFd_, &expirations, sizeof expirations);
            std::lock_guard lock(mutex_);
            armedFor_ = Clock::time_point{};
            FireDueLocked(Clock::now());
            UpdateSignalsLocked();
            continue;
        }
        auto it = watches_.find(tag);
        if (it == watches_.end()) {
            continue;  // removed by an earlier handler of this round
        }
        // The handler may remove its own watch; keep it alive while it runs.
        auto handler = it->second.handler;
        (*handler)(events[i].events);
    }
}

void ThreadQueue::SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t intervalMs) {
    std::lock_guard lock(mutex_);
    // A timer keeps the period it is given; only a zero period is raised to
    // 1 ms, which would otherwise keep the loop busy with nothing but timer
    // messages. Due times are on the monotonic clock the timerfd counts in.
    constexpr std::uint32_t kMinimumMs = 1;
    auto interval = std::chrono::milliseconds(std::max(intervalMs, kMinimumMs));
    auto due = Clock::now() + interval;
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == window && t.id == timerId; });
    if (it != timers_.end()) {
        it->interval = interval;
        it->due = due;
        it->fired = false;
    } else {
        timers_.push_back(Timer{window, timerId, interval, due, false});
    }
    UpdateSignalsLocked();
}

bool ThreadQueue::KillTimer(WindowHandle window, std::uintptr_t timerId) {
    std::lock_guard lock(mutex_);
    auto removed = std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == timerId; });
    UpdateSignalsLocked();
    return removed > 0;
}

WatchId ThreadQueue::AddWatch(int fd, std::uint32_t events, WatchHandler handler) {
    WatchId id = nextWatch_++;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = id;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        return 0;
    }
    watches_.emplace(id, Watch{fd, std::make_shared<WatchHandler>(std::move(handler))});
    return id;
}

bool ThreadQueue::ModifyWatch(WatchId watch, std::uint32_t events) {
    auto it = watches_.find(watch);
    if (it == watches_.end()) {
        return false;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = watch;
    return ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, it->second.fd, &ev) == 0;
}

bool ThreadQueue::RemoveWatch(WatchId watch) {
    auto it = watches_.find(watch);
    if (it == watches_.end()) {
        return false;
    }
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    watches_.erase(it);
    return true;
}

}  // namespace platform::msgloop::detail
