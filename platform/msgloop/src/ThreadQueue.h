#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/msgloop/MessageLoop.h"

namespace platform::msgloop::detail {

// The message queue of one thread: posted messages, the quit request and the
// timers under one lock, woken through an eventfd; the timers' next due time on a
// timerfd; both, and the watched descriptors, in one epoll set whose descriptor
// is the queue's.
class ThreadQueue {
public:
    using Clock = std::chrono::steady_clock;

    explicit ThreadQueue(ThreadId owner);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The calling thread's queue, made on first use.
    static std::shared_ptr<ThreadQueue> Current();

    ThreadId owner() const { return owner_; }
    int fd() const { return epollFd_; }

    // Any thread.
    bool Post(const Message& message);
    // Takes every queued message for the window and its timers out of the queue.
    std::vector<Message> Purge(WindowHandle window);

    // Owning thread only.
    void Quit(int exitCode);
    bool Take(Message& message, bool wait);
    void SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t intervalMs);
    bool KillTimer(WindowHandle window, std::uintptr_t timerId);
    WatchId AddWatch(int fd, std::uint32_t events, WatchHandler handler);
    bool ModifyWatch(WatchId watch, std::uint32_t events);
    bool RemoveWatch(WatchId watch);

private:
    struct Timer {
        WindowHandle window;
        std::uintptr_t id;
        Clock::duration interval;
        Clock::time_point due;
        bool fired;  // a WM_TIMER is waiting to be taken
    };
    struct Watch {
        int fd;
        std::shared_ptr<WatchHandler> handler;
    };

    // Waits up to timeoutMs (-1: no limit) for the epoll set and handles what is
    // ready: due timers are marked, watch handlers run (without the lock).
    void WaitOnce(int timeoutMs);
    // The next message when there is one; under the lock.
    bool TakeLocked(Message& message);
    // Marks the timers whose time has come; under the lock.
    void FireDueLocked(Clock::time_point now);
    // Keeps the eventfd readable exactly while there is something to take, and the
    // timerfd set to the next due time; under the lock.
    void UpdateSignalsLocked();

    const ThreadId owner_;
    int epollFd_ = -1;
    int eventFd_ = -1;
    int timerFd_ = -1;

    std::mutex mutex_;
    std::deque<Message> posted_;
    bool quit_ = false;
    int quitCode_ = 0;
    std::vector<Timer> timers_;
    bool signalled_ = false;
    Clock::time_point armedFor_{};

    // Touched only by the owning thread.
    std::map<WatchId, Watch> watches_;
    WatchId nextWatch_ = 1;
    unsigned sincePoll_ = 0;
};

}  // namespace platform::msgloop::detail
